"""A live run with --serve for the browser view's tests: started in its own directory (the
program's directory too), its URL read from the line it writes on stderr, stopped with SIGINT as
an operator would."""

import re
import signal
import subprocess
import time

URL_LINE = re.compile(r"--serve: the browser view is at (http://[^/ ]+/)")


class ServedRun:
    def __init__(self, exe, work, args, start_seconds=20):
        self.work = work
        self.stderr_path = work / "stderr.txt"
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen(
            [exe, "--realtime", "--program-dir", str(work)] + args, cwd=work,
            stdout=subprocess.DEVNULL, stderr=self.stderr)
        deadline = time.monotonic() + start_seconds
        self.url = None
        while self.url is None:
            match = URL_LINE.search(self.stderr_path.read_text())
            if match:
                self.url = match.group(1)
            elif self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                raise AssertionError("no browser view: " + self.stderr_path.read_text())
            else:
                time.sleep(0.02)

    def stop(self, timeout=20):
        """SIGINT; the exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the run did not stop within %d s of SIGINT" % timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()
