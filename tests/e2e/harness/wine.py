"""Wine prefixes for the end-to-end tests.

A template prefix is booted once per machine (wineboot takes ~10 s) and set up
for the tests: CJK font substitutes, the recorder as the shell's http/https
handler, no crash dialog. Every test gets a copy of it (cp -a takes a moment)
with a persistent wineserver of its own, so each Wine program it starts costs
~0.1 s instead of a server start."""
import fcntl
import hashlib
import os
import shutil
import signal
import subprocess
from pathlib import Path

from . import paths
from .waits import wait_until

# Bump when the recipe below changes: stale templates are then rebuilt.
TEMPLATE_RECIPE = "tessarind-template-3"
FONT_FILE = Path("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
FONT_FACE = "WenQuanYi Micro Hei"
CJK_FACES = ["Microsoft YaHei", "微软雅黑", "SimSun", "宋体", "NSimSun", "新宋体", "SimHei", "黑体",
             "Microsoft JhengHei", "MingLiU", "PMingLiU", "MS Gothic", "MS UI Gothic"]
# Inside every prefix; the per-test copy refreshes the program itself.
RECORDER_DIR = "drive_c/tessarind"
RECORDER_WIN = r"C:\tessarind\recorder.exe"

QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def _reg_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def template_registry() -> str:
    """The .reg text applied to the template (REGEDIT5, written as UTF-16)."""
    handler = f'"{RECORDER_WIN}" "%1"'
    lines = ["Windows Registry Editor Version 5.00", ""]
    lines.append(r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]")
    lines += [f"{_reg_string(face)}={_reg_string(FONT_FACE)}" for face in CJK_FACES]
    lines.append("")
    lines.append(r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]")
    lines.append(f"{_reg_string(FONT_FACE + ' (TrueType)')}={_reg_string(FONT_FILE.name)}")
    lines.append("")
    for scheme in ("http", "https"):
        lines.append(f"[HKEY_CLASSES_ROOT\\{scheme}]")
        lines.append(f"@={_reg_string('URL:' + scheme)}")
        lines.append('"URL Protocol"=""')
        lines.append(f"[HKEY_CLASSES_ROOT\\{scheme}\\shell\\open\\command]")
        lines.append(f"@={_reg_string(handler)}")
        lines.append("")
    lines.append(r"[HKEY_CURRENT_USER\Software\Wine\WineDbg]")
    lines.append('"ShowCrashDialog"=dword:00000000')
    lines.append("")
    return "\r\n".join(lines) + "\r\n"


def base_env(prefix: Path, display: str, debug: str = "-all") -> dict:
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": str(prefix),
        "DISPLAY": display,
        "WINEDEBUG": debug,
        # No Mono or Gecko: the client needs neither, and their installers
        # would put up dialogs.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    })
    env.pop("WAYLAND_DISPLAY", None)
    return env


def _recipe_stamp() -> str:
    digest = hashlib.sha256((TEMPLATE_RECIPE + template_registry()).encode()).hexdigest()
    wine_version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout
    return f"{digest} {wine_version.strip()}\n"


def _run(args, env, timeout=180):
    subprocess.run(args, env=env, timeout=timeout, check=True, **QUIET)


def _boot_template(dest: Path, display: str) -> None:
    env = base_env(dest, display)
    _run(["wineboot", "-i"], env)
    _run(["wineserver", "-w"], env)
    fonts = dest / "drive_c/windows/Fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    if FONT_FILE.exists():
        shutil.copy2(FONT_FILE, fonts / FONT_FILE.name)
    reg = dest / "drive_c/tessarind-template.reg"
    reg.write_bytes(b"\xff\xfe" + template_registry().encode("utf-16-le"))
    _run(["wine", "regedit", "/S", r"C:\tessarind-template.reg"], env)
    (dest / RECORDER_DIR).mkdir(parents=True, exist_ok=True)
    _run(["wineserver", "-k"], env)
    _run(["wineserver", "-w"], env)


def ensure_template(display: str) -> Path:
    """The machine's template prefix, built if missing or out of date."""
    state = paths.e2e_state_dir()
    state.mkdir(parents=True, exist_ok=True)
    template = state / "wine-template"
    stamp = _recipe_stamp()
    with open(state / "wine-template.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp_file = template / ".tessarind-template"
        if stamp_file.exists() and stamp_file.read_text() == stamp:
            return template
        staging = state / f"wine-template.new-{os.getpid()}"
        shutil.rmtree(staging, ignore_errors=True)
        _boot_template(staging, display)
        (staging / ".tessarind-template").write_text(stamp)
        shutil.rmtree(template, ignore_errors=True)
        staging.rename(template)
    return template


def processes_mentioning(text: str):
    """(pid, command line) of every process but this one whose command line
    contains `text`."""
    me = os.getpid()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == me:
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if text in cmdline:
            yield int(entry.name), cmdline


class WinePrefix:
    """A throw-away copy of the template with its own persistent wineserver."""

    def __init__(self, template: Path, path: Path, display: str):
        self.template = template
        self.path = Path(path)
        self.display = display
        self.started = False

    def env(self, debug: str = "-all") -> dict:
        return base_env(self.path, self.display, debug)

    def create(self) -> "WinePrefix":
        shutil.rmtree(self.path, ignore_errors=True)
        self.path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["cp", "-a", str(self.template), str(self.path)], check=True)
        if paths.recorder_exe().exists():
            shutil.copy2(paths.recorder_exe(), self.path / RECORDER_DIR / "recorder.exe")
        env = self.env()
        # Persistent server first, then the Wine services with their streams on
        # /dev/null, so no later process waits for either.
        subprocess.run(["wineserver", "-p"], env=env, timeout=30, **QUIET)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=env, timeout=120, **QUIET)
        self.started = True
        self._own_shell_folders()
        return self

    def _own_shell_folders(self) -> None:
        """Wine links the user's Desktop, Downloads, Pictures and the like to
        the Unix home folder: whatever a client saves there (a download, a
        screenshot taken by a key any test presses) would land in the
        machine's home and in every other test's view. Each prefix gets
        folders of its own instead."""
        for user in (self.c_drive() / "users").iterdir():
            if user.name == "Public" or not user.is_dir():
                continue
            for folder in user.iterdir():
                if folder.is_symlink():
                    folder.unlink()
                    folder.mkdir()

    def c_drive(self) -> Path:
        return self.path / "drive_c"

    def roaming(self) -> Path:
        """The roaming application-data folder of the prefix's user: where the
        client keeps the engine's cache (Chromium's profile)."""
        users = [d for d in (self.c_drive() / "users").iterdir() if d.name != "Public"]
        if not users:
            raise FileNotFoundError(f"{self.path} has no user folder")
        return users[0] / "AppData" / "Roaming"

    def downloads(self) -> Path:
        """The Downloads folder of the prefix's user (the Windows known
        folder the client saves downloads into)."""
        return self.roaming().parent.parent / "Downloads"

    def own_downloads(self) -> Path:
        """Makes the user's Downloads folder one of the prefix's own: Wine
        links it to the Unix home folder, which every test would share."""
        folder = self.downloads()
        if folder.is_symlink():
            folder.unlink()
        folder.mkdir(parents=True, exist_ok=True)
        return folder

    def pictures(self) -> Path:
        """The Pictures folder of the prefix's user (the Windows known
        folder the client saves screenshots into, in its Tessarind folder)."""
        return self.roaming().parent.parent / "Pictures"

    def own_pictures(self) -> Path:
        """Makes the user's Pictures folder one of the prefix's own, as
        own_downloads does for Downloads."""
        folder = self.pictures()
        if folder.is_symlink():
            folder.unlink()
        folder.mkdir(parents=True, exist_ok=True)
        return folder

    def recorder_log(self) -> Path:
        """Where recorder.exe, the shell's http/https handler in this prefix,
        writes the command lines it was started with (unless the client's
        environment names another file in TESSARIND_RECORDER_OUT)."""
        return self.path / RECORDER_DIR / "recorder.log"

    def recorded_commands(self) -> list:
        """Each command line the shell's web-address handler received."""
        try:
            return self.recorder_log().read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    def run(self, args, timeout=60, **kwargs) -> subprocess.CompletedProcess:
        return subprocess.run(["wine", *args], env=self.env(), timeout=timeout, **kwargs)

    def destroy(self) -> None:
        if self.started:
            subprocess.run(["wineserver", "-k"], env=self.env(), timeout=30, **QUIET)
            try:
                subprocess.run(["wineserver", "-w"], env=self.env(), timeout=15, **QUIET)
            except subprocess.TimeoutExpired:
                pass
            self.started = False
        # Linux programs the client started (Chromium) run outside Wine; any
        # that outlived the client still name this prefix in their arguments.
        for pid, _ in processes_mentioning(str(self.path)):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        # Killed, they may still be writing into the prefix until they are gone.
        wait_until(lambda: next(processes_mentioning(str(self.path)), None) is None, 5,
                   interval=0.05)
        shutil.rmtree(self.path, ignore_errors=True)
