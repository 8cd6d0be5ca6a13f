#!/usr/bin/env python3
"""scripts/check-layering.py on the real tree and on small planted trees: an arrow back up between
host wings, a sibling wing, a file outside every wing and a climb with .. each fail the check."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
CHECK = ROOT / "scripts" / "check-layering.py"

# (file planted, the include it holds, whether the check passes)
CASES = [
    ("host/outputs/png_extra.cpp", "host/run/runner.h", False),
    ("host/common/words_extra.h", "host/cli/options.h", False),
    ("host/recordings/csv_extra.cpp", "host/window/window.h", False),
    ("host/sources/replay_extra.cpp", "host/recordings/recording.h", False),
    ("host/window/panel_extra.cpp", "platform/hosted/runtime.h", False),
    ("host/cli/options_extra.cpp", "../run/runner.h", False),
    ("host/loose.cpp", "host/common/words.h", False),
    ("host/mains/other_main.cpp", "host/cli/options.h", False),
    ("host/run/runner_extra.cpp", "host/cli/options.h", True),
    ("host/run/runner_extra.cpp", "platform/hosted/runtime.h", True),
    ("host/cli/options_extra.cpp", "host/sources/source_words.h", True),
    ("host/window/panel_extra.cpp", "host/recordings/recording.h", True),
    ("host/common/words_extra.cpp", "machine/machine.h", True),
    ("host/mains/other_main.cpp", "recorder/tova.h", True),
]


def run_check(root: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True,
                          check=False)


class CheckLayering(unittest.TestCase):
    def test_the_tree_keeps_the_rule(self) -> None:
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_planted_includes(self) -> None:
        for path, include, passes in CASES:
            with self.subTest(path=path, include=include), tempfile.TemporaryDirectory() as tmp:
                planted = pathlib.Path(tmp) / path
                planted.parent.mkdir(parents=True)
                planted.write_text(f'#include "{include}"\n', encoding="utf-8")
                result = run_check(pathlib.Path(tmp))
                self.assertEqual(result.returncode == 0, passes, result.stderr)
                if not passes:
                    self.assertIn(path, result.stderr.splitlines()[0])


if __name__ == "__main__":
    unittest.main()
