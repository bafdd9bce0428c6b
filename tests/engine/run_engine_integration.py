#!/usr/bin/python3
"""Runs the engine integration program under Wine against real Chromium.

Starts a loopback HTTP server over fixtures/, runs the program's tests, then
checks that kill -9 of a client leaves no Chromium behind.
Usage: run_engine_integration.py PATH/TO/engine_integration.exe
"""
import http.server
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


CLOSED_PORT = free_port()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_html(self, body, headers=()):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    requested = []  # every path asked for, in order

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/requested":
            # How often a path was asked for, as a page title tests can read.
            path = query.get("path", [""])[0]
            self.send_html("<title>requested:%d</title>" % Handler.requested.count(path))
            return
        Handler.requested.append(url.path)
        if url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", query.get("to", ["/index.html"])[0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/setcookie":
            self.send_html("<title>cookie set</title>",
                           [("Set-Cookie", "shared=yes; Path=/; Max-Age=600")])
            return
        if url.path == "/showcookie":
            cookie = self.headers.get("Cookie", "")
            self.send_html("<title>cookie:%s</title>" % cookie)
            return
        name = os.path.normpath(url.path.lstrip("/")) or "index.html"
        path = os.path.join(FIXTURES, name)
        if name.startswith("..") or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, encoding="utf-8") as f:
            text = f.read().replace("{{CLOSED_PORT}}", str(CLOSED_PORT))
            self.send_html(text.replace("{{HTTP_PORT}}", str(self.server.server_address[1])))


def chromium_pids(marker):
    out = subprocess.run(["pgrep", "-f", marker], capture_output=True, text=True).stdout
    pids = []
    for pid in out.split():
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if "chromium" in cmd and "bash" not in cmd.split(" ")[0]:
            pids.append(pid)
    return pids


def with_descendants(pids):
    """`pids` and every process below them (renderers, zygotes, ...)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents[entry] = fields[1]
            except (OSError, IndexError):
                pass
    found = set(pids)
    grew = True
    while grew:
        grew = False
        for pid, ppid in parents.items():
            if ppid in found and pid not in found:
                found.add(pid)
                grew = True
    return found


def alive(pids):
    left = []
    for pid in pids:
        try:
            with open("/proc/%s/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                    left.append(pid)
        except (OSError, IndexError):
            pass
    return left


def kill_test(exe, env):
    """kill -9 of the client leaves no Chromium within 5 s."""
    proc = subprocess.Popen(["wine", exe, "--kill-probe"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    unix_pid, profile = None, None
    deadline = time.time() + 60
    while time.time() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if line.startswith("READY "):
            _, unix_pid, profile = line.strip().split(" ", 2)
            break
    if not unix_pid:
        print("kill test: the probe never became ready")
        proc.kill()
        return False
    marker = "user-data-dir=" + profile.rstrip("/")
    before = with_descendants(chromium_pids(marker))
    if not before:
        print("kill test: no Chromium found for", marker)
        proc.kill()
        return False
    os.kill(int(unix_pid), signal.SIGKILL)
    t0 = time.time()
    while time.time() - t0 < 5:
        if not alive(before):
            print("kill test: Chromium gone %.2f s after kill -9 (was %d processes)"
                  % (time.time() - t0, len(before)))
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()  # the wine launcher, if it outlived the program
            return True
        time.sleep(0.1)
    left = alive(before)
    print("kill test: Chromium still running 5 s after kill -9:", left)
    for pid in left:
        os.kill(int(pid), signal.SIGKILL)
    return False


def run_wine(args, env):
    """Runs a Wine program; returns its exit code. Its output goes through a
    file: processes Wine leaves behind must not hold the caller's pipe open
    (CTest would wait for them)."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(["wine"] + args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT).returncode
        out.seek(0)
        sys.stdout.write(out.read().decode("utf-8", "replace"))
        sys.stdout.flush()
    return code


def start_wineserver(env):
    """A persistent wineserver and the Wine services, started with no pipe
    of ours, before any test process starts them with one."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=env, **quiet)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, **quiet)


def busy_profile_test(exe, env):
    """A cache folder another Chromium holds: the engine falls back to a
    temporary profile and still shows pages."""
    folder = "/tmp/engine-busy-profile-%d" % os.getpid()
    os.makedirs(folder, exist_ok=True)
    other = subprocess.Popen(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                              "--remote-debugging-port=0", "--user-data-dir=" + folder,
                              "about:blank"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 20
        while not os.path.exists(os.path.join(folder, "DevToolsActivePort")):
            if time.time() > deadline:
                print("busy profile test: the other Chromium never started")
                return False
            time.sleep(0.1)
        run_env = dict(env, ENGINE_TEST_PROFILE="Z:" + folder.replace("/", "\\") + "\\")
        return run_wine([exe, "--gtest_filter=EngineBrowsers.CreatesChildWindow*"], run_env) == 0
    finally:
        other.kill()
        other.wait()
        subprocess.run(["rm", "-rf", folder])


def main():
    exe = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env = dict(os.environ)
    env["ENGINE_TEST_HTTP_PORT"] = str(server.server_address[1])
    env["ENGINE_TEST_CLOSED_PORT"] = str(CLOSED_PORT)
    env.setdefault("WINEDEBUG", "-all")
    start_wineserver(env)
    extra = sys.argv[2:]
    if any(a.startswith("--gtest_filter") for a in extra):
        runs = [(extra, env)]
    else:
        # Each fault needs an engine of its own, so a process of its own.
        fault_env = dict(env, ENGINE_TEST_FAULTS="1")
        # The suite on the screencast path; hiding once more on the native
        # path (the X helper beside the program), where the page's own
        # window is what gets hidden.
        screencast = "--tessarind-frame-path=screencast"
        runs = [(["--gtest_filter=-EngineFaults.*:EngineNoChromium.*", screencast], env),
                (["--gtest_filter=EngineFaults.*", screencast], fault_env),
                (["--gtest_filter=EngineNoChromium.*", screencast,
                  "--engine-browser-path=/nonexistent/chromium"], env)]
        if os.path.exists(os.path.join(os.path.dirname(exe), "tessarind-xembed")):
            runs.append((["--gtest_filter=EngineHiding.*", "--tessarind-frame-path=native"], env))
    ok = True
    for args, run_env in runs:
        ok = run_wine([exe] + args, run_env) == 0 and ok
    if len(runs) > 1:
        ok = busy_profile_test(exe, env) and ok
        ok = kill_test(exe, env) and ok
    server.shutdown()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
