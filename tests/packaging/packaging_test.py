#!/usr/bin/env python3
"""The installed programs and the .deb, checked with the system's own tools.

    packaging_test.py BUILD_DIR SOURCE_DIR [unittest arguments]

Everything goes into temporary directories: nothing is installed into the system.
"""
import filecmp
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave
import xml.etree.ElementTree as ElementTree

BUILD = pathlib.Path()
SOURCE = pathlib.Path()
RUN_FOR_STOPPED = 124  # the exit status of a run that --run-for ended
PROGRAMS = ["tova", "boardtest"]
INSTALLED_FILES = [
    "bin/tova", "bin/boardtest", "share/man/man1/tova.1.gz", "share/man/man1/boardtest.1.gz",
    "share/applications/tova.desktop", "share/icons/hicolor/scalable/apps/tova.svg",
    "share/bash-completion/completions/tova", "share/bash-completion/completions/boardtest",
    "share/doc/tova/copyright", "share/doc/tova/changelog.gz",
]


def run(*command, **kwargs):
    """Runs a command to its end; its output is kept for the failure's message."""
    return subprocess.run(
        [str(word) for word in command], capture_output=True, text=True, check=False, **kwargs)


def started(*command):
    """Starts a command whose output is collected later, with communicate()."""
    return subprocess.Popen([str(word) for word in command], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def lists_the_demo_instrument(test, executable, environment):
    """The sigrok support opened where the installed program looks for it: the demo listed."""
    result = run(executable, "--list-sources", env=environment)
    test.assertEqual(result.returncode, 0, result.stderr)
    test.assertIn("sigrok:demo#0", result.stdout)


def clean_environment(home):
    """An environment that reaches neither the build tree nor the user's own files."""
    return {"PATH": "/usr/bin:/bin", "HOME": str(home), "LC_ALL": "C.UTF-8"}


def headless_screenshot(test, executable, workdir, environment=None):
    """The screen after one second of machine time, from a run in `workdir`."""
    workdir.mkdir(parents=True, exist_ok=True)
    result = run(executable, "--headless", "--run-for", "1s", "--screenshot", "shot.png",
                 cwd=workdir, env=environment)
    test.assertEqual(result.returncode, RUN_FOR_STOPPED, result.stderr)
    return workdir / "shot.png"


class Scratch(unittest.TestCase):
    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="tova-packaging-"))
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)


class InstallTree(Scratch):
    @classmethod
    def setUpClass(cls):
        cls.tree = pathlib.Path(tempfile.mkdtemp(prefix="tova-install-"))
        cls.prefix = cls.tree / "prefix"
        cls.installed = run("cmake", "--install", BUILD, "--prefix", cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.assertEqual(self.installed.returncode, 0,
                         self.installed.stdout + self.installed.stderr)

    def test_installed_tova_runs_from_anywhere_and_draws_as_the_build_tree(self):
        prefix = self.prefix
        for path in INSTALLED_FILES:
            self.assertTrue((prefix / path).is_file(), path)

        dynamic = run("readelf", "--dynamic", prefix / "bin/tova").stdout
        self.assertNotIn("RUNPATH", dynamic)
        self.assertNotIn("RPATH", dynamic)

        expected = headless_screenshot(self, BUILD / "tova", self.scratch / "from-build")
        home = self.scratch / "home"
        home.mkdir()
        actual = headless_screenshot(self, prefix / "bin/tova", self.scratch / "elsewhere",
                                     clean_environment(home))
        self.assertTrue(filecmp.cmp(expected, actual, shallow=False))
        # The modules, in the private library folder; the programs link neither library.
        for module, library in [("libtova-sigrok.so", "libsigrok.so"),
                                ("libtova-serve.so", "libcpp-httplib.so"),
                                ("libtova-sndfile.so", "libsndfile.so"),
                                ("libtova-minizip.so", "libminizip.so")]:
            found = list(prefix.glob("lib/*/tova/" + module)) or list(
                prefix.glob("lib/tova/" + module))
            self.assertEqual(len(found), 1, module)
            module_dynamic = run("readelf", "--dynamic", found[0]).stdout
            self.assertIn("[" + library, module_dynamic)
            self.assertNotIn("RUNPATH", module_dynamic)
            self.assertNotIn("[" + library, dynamic)
        lists_the_demo_instrument(self, prefix / "bin/tova", clean_environment(home))
        self.assertEqual(sorted(p.name for p in (prefix / "bin").iterdir()),
                         ["boardtest", "tova"], "nothing written beside the installed programs")

    def saved_settings(self, executable, as_user, extra=()):
        """Runs `executable` until TOVA saves its settings on ESC; the user's places it used."""
        home = self.scratch / "home"
        config = self.scratch / "config"
        for directory in [home, config]:
            directory.mkdir(exist_ok=True)
            os.chmod(directory, 0o777)
        (self.scratch / "save.txt").write_text("wait 500ms\nkey ESC\n", encoding="ascii")
        environment = dict(clean_environment(home), XDG_CONFIG_HOME=str(config))
        result = run(*as_user, executable, "--headless", "--run-for", "5s", "--no-printer",
                     "--script", "save.txt", *extra, cwd=self.scratch, env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(list(home.iterdir()), [])
        return config / "tova"

    def test_settings_are_kept_beside_a_copy_of_ones_own_and_per_user_when_installed(self):
        # Root may write anywhere: the read-only case runs as nobody.
        root = os.geteuid() == 0
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if root else []
        os.chmod(self.scratch, 0o755)
        folders = {name: self.scratch / name for name in ["mine", "read-only", "elsewhere"]}
        for folder in folders.values():
            folder.mkdir()
            shutil.copy2(self.prefix / "bin/tova", folder)
            os.chmod(folder, 0o777 if folder.name != "read-only" else 0o555)
        self.addCleanup(os.chmod, folders["read-only"], 0o755)
        os.chmod(folders["elsewhere"], 0o755)

        cases = [
            # executable, who runs it, options, where TOVA.BCF is expected
            (self.prefix / "bin/tova", [], [], "per-user"),
            (folders["read-only"] / "tova", nobody, [], "per-user"),
            (folders["mine"] / "tova", [], [], folders["mine"]),
            (self.prefix / "bin/tova", [], ["--program-dir", folders["elsewhere"]],
             folders["elsewhere"]),
        ]
        for executable, as_user, extra, expected in cases:
            with self.subTest(executable=str(executable), extra=extra):
                per_user = self.saved_settings(executable, as_user, extra)
                where = per_user if expected == "per-user" else expected
                self.assertTrue((where / "TOVA.BCF").is_file())
                if where != executable.parent:
                    self.assertFalse((executable.parent / "TOVA.BCF").exists())
                if expected != "per-user":
                    self.assertFalse(per_user.exists())
                (where / "TOVA.BCF").unlink()
                shutil.rmtree(per_user, ignore_errors=True)


class DebianPackage(Scratch):
    def test_the_deb_is_clean_resolves_and_runs_unpacked(self):
        result = run("cpack", "--config", BUILD / "CPackConfig.cmake", "-G", "DEB",
                     "-B", self.scratch)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        packages = list(self.scratch.glob("tova_*.deb"))
        self.assertEqual(len(packages), 1, result.stdout)
        package = packages[0]

        info = run("dpkg-deb", "--info", package)
        self.assertEqual(info.returncode, 0, info.stderr)
        fields = dict(line.strip().split(": ", 1) for line in info.stdout.splitlines()
                      if ": " in line and not line.startswith("  "))
        self.assertEqual(fields["Package"], "tova")
        self.assertEqual(fields["Section"], "science")
        self.assertTrue(fields["Maintainer"])
        depends = fields["Depends"]
        for library in ["unifont", "libsdl2-2.0-0", "libpng16-16", "libsndfile1", "libsigrok4",
                        "libminizip1", "libstdc++6"]:
            self.assertIn(library, depends)

        contents = run("dpkg-deb", "--contents", package)
        self.assertEqual(contents.returncode, 0, contents.stderr)
        for path in INSTALLED_FILES:
            self.assertIn(" ./usr/" + path + "\n", contents.stdout + "\n")

        # lintian and apt take seconds each: they check while the unpacked program runs.
        lint = started("lintian", "--fail-on", "error", package)
        simulated = started("apt-get", "install", "--simulate", package.resolve())

        root = self.scratch / "root"
        unpacked = run("dpkg-deb", "-x", package, root)
        self.assertEqual(unpacked.returncode, 0, unpacked.stderr)
        home = self.scratch / "home"
        home.mkdir()
        actual = headless_screenshot(self, root / "usr/bin/tova", self.scratch / "unpacked",
                                     clean_environment(home))
        expected = headless_screenshot(self, BUILD / "tova", self.scratch / "from-build")
        self.assertTrue(filecmp.cmp(expected, actual, shallow=False))
        self.assertIn(" ./usr/lib/", contents.stdout)
        lists_the_demo_instrument(self, root / "usr/bin/tova", clean_environment(home))

        lint_out, lint_err = lint.communicate()
        self.assertEqual(lint.returncode, 0, lint_out + lint_err)
        self.assertNotIn("\nE: ", "\n" + lint_out)
        apt_out, apt_err = simulated.communicate()
        self.assertEqual(simulated.returncode, 0, apt_out + apt_err)
        self.assertIn("Inst tova ", apt_out)


class DesktopEntry(unittest.TestCase):
    def test_desktop_entry_and_icon(self):
        entry = SOURCE / "packaging/tova.desktop"
        result = run("desktop-file-validate", entry)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")
        lines = entry.read_text(encoding="utf-8").splitlines()
        self.assertIn("Exec=tova", lines)
        self.assertIn("Icon=tova", lines)
        self.assertIn("Terminal=false", lines)
        icon = ElementTree.parse(SOURCE / "packaging/tova.svg").getroot()
        self.assertEqual(icon.tag, "{http://www.w3.org/2000/svg}svg")


class ManualPages(unittest.TestCase):
    SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"]

    def test_pages_are_lint_clean_and_say_what_help_says(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = BUILD / "man" / f"{program}.1"
                lint = run("mandoc", "-T", "lint", "-W", "style", page)
                self.assertEqual(lint.stdout + lint.stderr, "")
                self.assertEqual(lint.returncode, 0)
                for device in ["ps", "utf8"]:
                    groff = run("groff", "-man", "-ww", "-z", "-T" + device, page)
                    self.assertEqual(groff.stdout + groff.stderr, "", device)
                whatis = run("lexgrog", page)
                self.assertEqual(whatis.returncode, 0, whatis.stdout + whatis.stderr)
                self.assertIn(f'"{program} - ', whatis.stdout)

                shown = run("man", "-l", page, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C",
                                                    "MANWIDTH": "80", "MANPAGER": "cat"})
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(shown.stderr, "")
                lines = shown.stdout.splitlines()
                headings = [line for line in lines if line[:1].isalpha()]
                for section in self.SECTIONS:
                    self.assertIn(section, headings)
                # The page, past its header and footer lines, has the words of --help in order.
                help_page = run(BUILD / program, "--help")
                self.assertEqual(help_page.returncode, 0, help_page.stderr)
                self.assertEqual(" ".join(" ".join(lines[1:-1]).split()),
                                 " ".join(help_page.stdout.split()))


class ManualExamples(Scratch):
    def test_every_example_runs(self):
        with wave.open(str(self.scratch / "take.wav"), "wb") as take:
            take.setnchannels(2)
            take.setsampwidth(1)
            take.setframerate(8000)
            take.writeframes(bytes(range(256)) * 16)
        (self.scratch / "lab-a").mkdir()
        for program in PROGRAMS:
            page = run(BUILD / program, "--help").stdout
            examples = page.split("\nEXAMPLES\n", 1)[1].splitlines()
            commands = [line.split()[1:] for line in examples if line.startswith(" " * 8)]
            self.assertGreaterEqual(len(commands), 2, program)
            for words in commands:
                with self.subTest(command=" ".join([program] + words)):
                    # Each runs headless and briefly here; the rest of its words as printed.
                    bounded = [word for word in ["--headless"] if word not in words]
                    if "--run-for" not in words:
                        bounded += ["--run-for", "100ms"]
                    result = run(BUILD / program, *bounded, *words, cwd=self.scratch)
                    self.assertIn(result.returncode, [0, 1, RUN_FOR_STOPPED], result.stderr)
                    self.assertNotIn("see --help", result.stderr)


class BashCompletion(Scratch):
    # Words typed so far (the last one being completed) and what the completion offers.
    CASES = [
        (["tova", "--he"], ["--headless", "--help"]),
        (["boardtest", "--run"], ["--run-for"]),
        (["tova", "--board", ""], ["none", "sim"]),
        (["tova", "--timer-clock", ""], ["1.9968", "2.4576"]),
        (["tova", "--input", ""], ["0=", "1=", "2=", "3=", "4=", "5=", "6=", "7="]),
        (["tova", "--input", "3=s"], ["3=sigrok:", "3=sine:", "3=square:"]),
        (["tova", "--input", "0=no"], ["0=noise"]),
        (["tova", "--input", "5=file:take"], ["5=file:take.wav"]),
        (["tova", "--run-for", ""], []),
        (["tova", "--", "--he"], []),
    ]

    def complete(self, words):
        """The completion's answer, from an interactive-free bash that loaded bash-completion."""
        (self.scratch / "take.wav").write_bytes(b"")
        quoted = " ".join("'" + word + "'" for word in words)
        script = f"""
            source /usr/share/bash-completion/bash_completion
            source '{SOURCE}/packaging/tova.bash-completion'
            compopt() {{ :; }}  # only a running completion may set its options
            COMP_WORDS=({quoted}); COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
            COMP_LINE="${{COMP_WORDS[*]}}"; COMP_POINT=${{#COMP_LINE}}
            _tova
            printf '%s\\n' "${{COMPREPLY[@]}}"
        """
        environment = dict(os.environ, PATH=f"{BUILD}:/usr/bin:/bin")
        result = run("bash", "--norc", "--noprofile", "-c", script, cwd=self.scratch,
                     env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        return sorted(line for line in result.stdout.splitlines() if line)

    def test_options_values_and_sources(self):
        for words, offered in self.CASES:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words), offered)


if __name__ == "__main__":
    BUILD = pathlib.Path(sys.argv[1]).resolve()
    SOURCE = pathlib.Path(sys.argv[2]).resolve()
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
