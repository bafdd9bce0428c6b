"""Programs beside the client: another local program that goes for the
loopback ports the client listens on, a second client's X helper beside
the first (the helpers of a prefix, the CPU time they use, the X windows
under a window), and whether a page draws.

The intruder finds the ports the way any local program can: new listening
sockets on 127.0.0.1 (the kernel lists them to anyone), connected to the
moment they appear. It goes only for sockets of its own test's prefix
(under Wine the prefix's wineserver holds them), so the clients of other
runs on the same machine are left alone."""
import os
import re
import socket
import struct
import subprocess
import threading
import time
from pathlib import Path

# --- loopback ports ------------------------------------------------------------

LOOPBACK = bytes([127, 0, 0, 1])
NETLINK_SOCK_DIAG = 4
SOCK_DIAG_BY_FAMILY = 20
NLMSG_ERROR, NLMSG_DONE = 2, 3
TCP_LISTEN = 10


def listening_ports():
    """{port: socket inode} of every TCP socket listening on 127.0.0.1, as
    the kernel's socket diagnostics tell any local program (as `ss` asks:
    /proc/net/tcp says the same, but walks every socket of the machine and
    takes milliseconds)."""
    out = {}
    request = struct.pack("=BBBBI", socket.AF_INET, socket.IPPROTO_TCP, 0, 0,
                          1 << TCP_LISTEN) + bytes(48)
    header = struct.pack("=IHHII", 16 + len(request), SOCK_DIAG_BY_FAMILY, 0x301, 1, 0)
    with socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, NETLINK_SOCK_DIAG) as s:
        s.sendall(header + request)
        while True:
            data = s.recv(65536)
            at = 0
            while at + 16 <= len(data):
                length, kind = struct.unpack_from("=IH", data, at)
                if kind in (NLMSG_DONE, NLMSG_ERROR) or length < 16:
                    return out
                message = at + 16  # inet_diag_msg: state, then the socket id
                port = struct.unpack_from(">H", data, message + 4)[0]
                address = data[message + 8:message + 12]
                inode = struct.unpack_from("=I", data, message + 68)[0]
                if address == LOOPBACK:
                    out[port] = str(inode)
                at += (length + 3) & ~3


def prefix_processes(prefix_path):
    """Pids of the processes whose environment names this Wine prefix: its
    wineserver, its Windows programs and the Unix programs they started."""
    wanted = f"WINEPREFIX={prefix_path}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if wanted in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def _socket_inodes(pid):
    inodes = set()
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return inodes
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    return inodes


def _exe_name(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return ""


class Intruder:
    """Connects to every loopback port a Wine prefix starts listening on, as
    soon as it shows, and sends `payload` there. With `hang_up` it closes the
    connection right after; otherwise it keeps it and notes whether the
    other end closes it (`refused`).

    Under Wine the prefix's wineserver holds the sockets of its programs: a
    new listening socket is the client's when the wineserver holds it."""

    def __init__(self, prefix_path, payload: bytes, hang_up=False):
        self.prefix_path = prefix_path
        self.payload = payload
        self.hang_up = hang_up
        self.connected = []  # ports it got into
        self.refused = []  # ports whose end closed its connection
        self._done = threading.Event()
        self._threads = []
        self.log = []  # (time, what, port): for a failing test's message

    def __enter__(self):
        servers = [pid for pid in prefix_processes(self.prefix_path)
                   if _exe_name(pid).startswith("wineserver")]
        assert servers, f"no wineserver for {self.prefix_path}"
        self._server = servers[0]
        watcher = threading.Thread(target=self._watch, daemon=True)
        watcher.start()
        self._threads.append(watcher)
        return self

    def __exit__(self, *exc):
        self._done.set()
        for t in self._threads:
            t.join(10)

    def _watch(self):
        known = set(listening_ports().values())  # listening already: not the client's
        while not self._done.is_set():
            fresh = {port: inode for port, inode in listening_ports().items()
                     if inode not in known}
            if not fresh:
                time.sleep(0.0002)  # a poller's pace: the child takes milliseconds to connect
                continue
            known.update(fresh.values())
            held = _socket_inodes(self._server)
            for port, inode in fresh.items():
                if inode in held:
                    self.log.append((time.monotonic(), "listen", port))
                    self._attack(port)

    def _attack(self, port):
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=2)
        except OSError:
            return
        self.connected.append(port)
        self.log.append((time.monotonic(), "connected", port))
        try:
            s.sendall(self.payload)
        except OSError:
            pass
        if self.hang_up:
            s.close()
            return
        t = threading.Thread(target=self._hold, args=(s, port), daemon=True)
        t.start()
        self._threads.append(t)

    def _hold(self, s, port):
        s.settimeout(0.5)
        with s:
            while not self._done.is_set():
                try:
                    if not s.recv(4096):
                        self.refused.append(port)
                        return
                except socket.timeout:
                    continue
                except OSError:
                    self.refused.append(port)
                    return


# --- X helpers -----------------------------------------------------------------

def helper_pids(prefix_path):
    """The X helpers (tessarind-xembed) a client of this prefix started."""
    return [pid for pid in prefix_processes(prefix_path) if _exe_name(pid) == "tessarind-xembed"]


def cpu_seconds(pid):
    """User plus system CPU time a process has used, in seconds."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_shares(pids, seconds=5.0):
    """{pid: share of one core} each process used over `seconds` of wall
    time, measured side by side."""
    start = {pid: cpu_seconds(pid) for pid in pids}
    began = time.monotonic()
    time.sleep(seconds)  # the measure itself: CPU time over a stretch of wall time
    wall = time.monotonic() - began
    return {pid: (cpu_seconds(pid) - start[pid]) / wall for pid in pids}


# --- X windows ------------------------------------------------------------------

# "     0x1200008 "title": ("name" "Class")  1445x957+-4+-87  +238+15"
_TREE_LINE = re.compile(r'^\s+(0x[0-9a-f]+) (?:"[^"]*"|\(has no name\)): '
                        r'\((?:"([^"]*)" "([^"]*)")?\)')


def windows_under(display_name, xwindow):
    """[(X id, WM_CLASS class or "")] of every window inside an X window, as
    `xwininfo -tree` lists them."""
    out = subprocess.run(["xwininfo", "-display", display_name, "-tree", "-id", str(int(xwindow))],
                         capture_output=True, text=True, timeout=20).stdout
    found = []
    for line in out.splitlines():
        m = _TREE_LINE.match(line)
        if m and "Root window id" not in line and "Parent window id" not in line:
            found.append((int(m.group(1), 16), m.group(3) or ""))
    return found


def move_window(display_name, xwindow, x, y):
    """Asks the window manager to move a top-level X window, as a pager or
    a window list does."""
    subprocess.run(["xdotool", "windowmove", str(int(xwindow)), str(int(x)), str(int(y))],
                   env={"DISPLAY": display_name, "PATH": "/usr/bin:/bin"},
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=20)


# --- what a page shows --------------------------------------------------------

def page_region(display_name, rect, path):
    """The pixels of a window rectangle (a driver description's "rect") now."""
    from .display import screenshot
    from .pixels import region
    shot = screenshot(path, display_name)
    return region(shot, rect["left"], rect["top"], rect["width"], rect["height"])


def page_draws(display_name, rect, folder, name="page", timeout=30):
    """Whether the animated game page in `rect` is being drawn: two looks a
    moment apart differ where its circles move (a page that stopped, or the
    view's own background, would not differ at all)."""
    folder = Path(folder)
    looks = []

    moving = rect["width"] * rect["height"] // 200  # a circle or two moved

    def changed():
        looks.append(page_region(display_name, rect, folder / f"{name}-{len(looks) % 2}.png"))
        return len(looks) >= 2 and looks[-1].differing(looks[-2]) > moving
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if changed():
            return True
        time.sleep(0.3)
    return False

