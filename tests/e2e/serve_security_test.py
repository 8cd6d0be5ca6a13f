#!/usr/bin/python3
"""What the browser view refuses, through the real binary: a TOVA run with --serve-control and a
token file, and requests that lack the token, carry a wrong one, climb out with `..`, are too
large, or never read; then 50 clients that connect, stay and go. A stream that is never read must
be held past the write timeout and then dropped, while another stream goes on after it; a second
run asking for the same port must be refused it. Meanwhile
the run must keep to
the wall clock: machine time against the wall clock, over the states one more client reads
from the stream, within MARGIN of 1, and nothing given up by its throttle (--stats, the exact
figure: the 1 kHz tick kept to the wall clock).

    serve_security_test.py TOVA_EXE [MARGIN]

MARGIN (default 0.005, the 0.5 %: each state reaches the client a little late on a loaded host)
is wider for a sanitizer build, whose run is several times slower and falls behind the wall
clock by itself on a loaded host."""

import pathlib
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from serve_run import ServedRun  # noqa: E402

TOKEN = "security-test-token-0123456789"
PATHS = ["/", "/page.js", "/page.css", "/state.json", "/screen.png", "/events", "/key", "/mark",
         "/favicon.ico", "/nothing", "/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd"]
RUN_SECONDS = 15
WRITE_TIMEOUT = 5  # the server's: a write that waits this long drops its client
# A stalled stream fills its socket's buffers within about 2 s and is dropped 5 s later. It is
# looked at while it must still be held, and drained once it must have been dropped, each with a
# few seconds to spare.
STILL_HELD_AT = 3.5
DROPPED_BY = 11


def exchange(address, raw, timeout=10.0, rcvbuf=None):
    """Sends `raw` bytes, returns (status, body) of the answer; status None when the server
    closed the connection without one."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.settimeout(timeout)
        s.connect(address)
        try:
            s.sendall(raw)
        except (BrokenPipeError, ConnectionResetError):
            pass
        answer = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
                head, _, body = answer.partition(b"\r\n\r\n")
                length = re.search(rb"Content-Length: (\d+)", head)
                if length and len(body) >= int(length.group(1)):
                    break
        except ConnectionResetError:
            pass
    match = re.match(rb"HTTP/1\.1 (\d{3})", answer)
    return (int(match.group(1)) if match else None), answer.partition(b"\r\n\r\n")[2]


def request(method, path, headers=(), body=b""):
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: 127.0.0.1", "Connection: close"]
    lines += list(headers)
    if body or method == "POST":
        lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def check(results, label, got, wanted):
    if got not in wanted:
        results.append("%s: %r, wanted one of %r" % (label, got, wanted))


def refusals(address, failures):
    bearer = "Authorization: Bearer " + TOKEN
    for path in PATHS:
        for method in ("GET", "POST"):
            for label, headers in (("no token", ()),
                                   ("wrong token", ("Authorization: Bearer " + TOKEN[:-1] + "x",)),
                                   ("wrong cookie", ("Cookie: tova-token-%d=nope" % address[1],)),
                                   ("short token", ("Authorization: Bearer " + TOKEN[:-1],))):
                status, body = exchange(address, request(method, path, headers))
                check(failures, "%s %s, %s" % (method, path, label), (status, body),
                      [(401, b"unauthorized\n")])
        status, _ = exchange(address, request(
            "GET", path + ("&" if "?" in path else "?") + "token=" + urllib.parse.quote("x" * 30)))
        check(failures, "GET %s?token=wrong" % path, status, [401])
    # With the token, a path that climbs out finds nothing: there are no files behind the paths.
    for path in ["/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd",
                 "/screen.png/../../etc/passwd", "/..%2f..%2fetc%2fpasswd", "//etc/passwd"]:
        status, body = exchange(address, request("GET", path, (bearer,)))
        check(failures, "GET %s with the token" % path, status, [400, 404])
        check(failures, "GET %s body" % path, b"root:" in body, [False])
    # Too large: a request line, a header, a body.
    status, _ = exchange(address, request("GET", "/state.json?" + "a" * 20000, (bearer,)))
    check(failures, "a 20000-byte request line", status, [414, None])
    status, _ = exchange(address, request("GET", "/state.json", (bearer, "X-Big: " + "b" * 20000)))
    check(failures, "a 20000-byte header", status, [400, 431, None])
    status, _ = exchange(address, request("POST", "/mark", (bearer,), b"m" * 1_000_000))
    check(failures, "a 1 MB body", status, [413, None])


def unended_request(address, failures):
    """A request that never ends is dropped after the idle limit."""
    begun = time.monotonic()
    status, _ = exchange(address, b"GET /state.json HTTP/1.1\r\nHost: 127.0.0.1\r\n", timeout=30)
    check(failures, "a request that never ends", status, [None, 400, 408])
    check(failures, "dropped within 10 s", time.monotonic() - begun < 10, [True])


# The stream's states as they come, read by a process of its own (the crowd's threads would hold
# up a thread of this one): "WALL MACHINE" lines on stdout until stdin closes.
WATCHER = r"""
import re, select, socket, sys, time
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)
s.sendall(("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\n\r\n"
           % sys.argv[3]).encode())
pending = b""
while not select.select([sys.stdin], [], [], 0)[0]:
    if not select.select([s], [], [], 0.2)[0]:
        continue
    chunk = s.recv(1 << 20)
    if not chunk:
        break
    now = time.monotonic()
    pending += chunk
    while b"\n\n" in pending:
        event, pending = pending.split(b"\n\n", 1)
        found = re.search(rb'event: state\ndata: .*"machine_time":([\d.]+)', event)
        if found:
            print(now, float(found.group(1)), flush=True)
"""


class TickRateWatcher:
    """Fits machine time against the wall clock over the states of the stream: the slope is the
    run's speed, its 1 kHz sampling ticks per wall millisecond."""

    def __init__(self, address):
        self.process = subprocess.Popen(
            [sys.executable, "-c", WATCHER, address[0], str(address[1]), TOKEN],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def speed(self):
        """Machine seconds a wall second between the first and the last second of states, each
        end at its state that came soonest after its machine time (a state comes late, never
        early, so those two are the least delayed); the count of states and the last one's
        wall time."""
        out, _ = self.process.communicate("stop\n", timeout=20)
        samples = [tuple(map(float, line.split())) for line in out.splitlines()]
        first_wall, last_wall = samples[0][0], samples[-1][0]
        soonest = lambda part: min(part, key=lambda sample: sample[0] - sample[1])
        start = soonest([p for p in samples if p[0] < first_wall + 1])
        end = soonest([p for p in samples if p[0] > last_wall - 1])
        return (end[1] - start[1]) / (end[0] - start[0]), len(samples), last_wall


def server_holds(server_port, client_port):
    """Whether the server's end of this loopback connection is still established, as the
    kernel's table of TCP sockets has it (local and remote address in hex, state 01)."""
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            local, remote, state = fields[1], fields[2], fields[3]
            if (int(local.split(":")[1], 16) == server_port
                    and int(remote.split(":")[1], 16) == client_port):
                return state == "01"
    return False


class StalledClient:
    """Asks for the stream and never reads a byte of it, on a thread of its own: still held by
    the server at STILL_HELD_AT, then at DROPPED_BY drained, which must end at the server's close
    within a few seconds (a stream still served would go on)."""

    def __init__(self, address, failures):
        self.address = address
        self.failures = failures
        self.dropped_at = None
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.socket.connect(address)
        self.socket.sendall(request("GET", "/events", ("Authorization: Bearer " + TOKEN,)))
        self.begun = time.monotonic()
        self.thread = threading.Thread(target=self.watch)
        self.thread.start()

    def watch(self):
        client_port = self.socket.getsockname()[1]
        time.sleep(max(0.0, self.begun + STILL_HELD_AT - time.monotonic()))
        looked = time.monotonic() - self.begun
        held = server_holds(self.address[1], client_port)
        # Only a look in time says anything: a loaded host may have kept this thread late.
        if looked < WRITE_TIMEOUT:
            check(self.failures, "a stalled stream held at %.1f s" % looked, held, [True])
        time.sleep(max(0.0, self.begun + DROPPED_BY - time.monotonic()))
        self.socket.settimeout(1.0)
        drained, ended = 0, False
        drain_until = time.monotonic() + 2  # what waits is read in an instant
        try:
            while time.monotonic() < drain_until:
                chunk = self.socket.recv(65536)
                if not chunk:
                    ended = True
                    break
                drained += len(chunk)
        except OSError:
            pass
        self.dropped_at = time.monotonic()
        check(self.failures, "a stalled stream dropped by %d s (%d bytes were waiting)"
              % (DROPPED_BY, drained), ended, [True])
        check(self.failures, "what waited for the stalled stream, under 256 KiB",
              drained < 256 * 1024, [True])

    def join(self):
        self.thread.join(DROPPED_BY + 30)
        self.socket.close()


def crowd(address, failures, count=50, stay_seconds=1.5):
    """`count` clients at once, half of them streaming, for `stay_seconds`; each is served (200)
    or turned away (503), none hangs."""
    statuses = []
    lock = threading.Lock()

    def client(streams):
        path = "/events" if streams else "/state.json"
        try:
            with socket.create_connection(address, timeout=10) as s:
                s.sendall(request("GET", path, ("Authorization: Bearer " + TOKEN,)))
                first = s.recv(64)
                end = time.monotonic() + stay_seconds
                while streams and time.monotonic() < end and s.recv(65536):
                    pass
            status = int(first[9:12]) if first.startswith(b"HTTP/1.1 ") else None
        except OSError as e:
            status = repr(e)
        with lock:
            statuses.append(status)

    threads = [threading.Thread(target=client, args=(i % 2 == 0,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    check(failures, "every crowd client answered", len(statuses), [count])
    for status in statuses:
        check(failures, "a crowd client", status, [200, 503])
    served = statuses.count(200)
    check(failures, "crowd clients served", served >= 16, [True])


def second_run(tova, work, address, failures):
    """Another run asking for the port this one listens on is refused it, not given a share."""
    other = work / "second"
    other.mkdir()
    second = subprocess.run(
        [tova, "--realtime", "--program-dir", str(other), "--run-for", "1s",
         "--serve", "%s:%d" % address], cwd=other, capture_output=True, text=True, timeout=30)
    wanted = "tova: --serve: cannot listen at %s:%d (the port is in use" % address
    check(failures, "a second run on the port", (second.returncode, second.stderr.startswith(wanted)),
          [(125, True)])


def main():
    tova = sys.argv[1]
    margin = float(sys.argv[2]) if len(sys.argv) > 2 else 0.005
    work = pathlib.Path(tempfile.mkdtemp(prefix="tova-serve-security-"))
    failures = []
    try:
        (work / "token").write_text(TOKEN + "\n")
        with ServedRun(tova, work, ["--serve", "127.0.0.1:0", "--serve-control",
                                    "--serve-token-file", "token", "--stats",
                                    "--run-for", "%ds" % RUN_SECONDS]) as run:
            host, port = run.url[len("http://"):-1].split(":")
            address = (host, int(port))
            watcher = TickRateWatcher(address)
            stalled = StalledClient(address, failures)
            slow = threading.Thread(target=unended_request, args=(address, failures))
            slow.start()
            refusals(address, failures)
            crowd(address, failures)
            status, _ = exchange(address, request(
                "GET", "/state.json", ("Authorization: Bearer " + TOKEN,)))
            check(failures, "served after it all", status, [200])
            second_run(tova, work, address, failures)
            slow.join(30)
            stalled.join()
            time.sleep(1.5)  # the watching stream's states after the drop, about fifteen
            speed, samples, last_state = watcher.speed()
            check(failures, "the watching stream went on after the stalled one was dropped",
                  stalled.dropped_at is not None and last_state > stalled.dropped_at, [True])
            print("speed %.5f over %d states while the clients came and went" % (speed, samples))
            check(failures, "the run's speed %.5f from %d states within %g %%"
                  % (speed, samples, 100 * margin), abs(speed - 1) <= margin, [True])
            code = run.process.wait(RUN_SECONDS + 30)
            check(failures, "exit code (--run-for)", code, [124])
        stats = (work / "stderr.txt").read_text()
        machine = re.search(r"machine time ([\d.]+) s, wall time ([\d.]+) s", stats)
        lag = re.search(r"behind the wall clock by ([\d.]+) ms at worst, ([\d.]+) ms given up",
                        stats)
        if not machine or not lag:
            failures.append("no --stats in: " + stats)
        else:
            check(failures, "ms given up", float(lag.group(2)), [0.0])
        if failures:
            print("\n".join(failures))
            print(stats)
            sys.exit(1)
        print("browser view: every refusal as it should be; the run kept to the wall clock")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
