"""The Windows package as a player gets it: scripts/package.sh makes the
installer and the portable zip from the build under test, once for this
module. One version labels everything; the installer installs silently into
a fresh prefix, for the user or for the machine, with its "Apps and
features" entry; the installed client starts; the uninstaller, run as that
entry says, leaves nothing it installed and, unless asked, the player's
game data."""
import re
import shlex
import subprocess
import zipfile
from dataclasses import dataclass
from pathlib import Path

import pefile
import pytest

from harness import paths
from harness.driver import wait_until
from harness.game import LOGIN_TITLE, START, wait_for_login

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessarind"
NO_BROWSER = "neither was found"
# What the client's Chromium keeps in %APPDATA% and must survive an uninstall
# without /PURGE (the profile's own state file and its default profile).
PROFILE_MARKS = ("Local State", "Default")


@dataclass
class Package:
    version: str
    setup: Path
    portable: Path
    stage: Path


@pytest.fixture(scope="module")
def package():
    """The installer and the zip of the build under test, made by the script."""
    result = subprocess.run(["bash", str(paths.REPO / "scripts" / "package.sh"), "--from-build"],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, f"package.sh failed:\n{result.stdout}\n{result.stderr}"
    build = paths.build_dir()
    version = (build / "version.txt").read_text().strip()
    dist = build / "dist"
    return Package(version, dist / f"tessarind-{version}-setup.exe",
                   dist / f"tessarind-{version}-portable.zip", dist / "stage")


def files_under(root: Path) -> dict:
    """Relative POSIX path -> bytes of every file below `root`."""
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


def string_info(pe) -> dict:
    entries = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                entries.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return entries


def fixed_versions(pe):
    fixed = pe.VS_FIXEDFILEINFO[0]
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    return (split(fixed.FileVersionMS, fixed.FileVersionLS),
            split(fixed.ProductVersionMS, fixed.ProductVersionLS))


def icon_groups(pe) -> set:
    groups = set()
    for entry in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries:
        if entry.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
            groups |= {e.id for e in entry.directory.entries}
    return groups


def test_one_version_labels_the_exe_the_skin_the_installer_and_the_zip(package):
    declared = re.search(r"project\(Tessarind VERSION (\d+\.\d+\.\d+)",
                         (paths.REPO / "CMakeLists.txt").read_text())
    assert declared, "the root CMakeLists.txt declares no project version"
    version = package.version
    assert version == declared.group(1), "the build was configured from another version"
    four = tuple(int(n) for n in version.split(".")) + (0,)

    exe = pefile.PE(str(paths.client_exe()))
    info = string_info(exe)
    assert info.get("FileVersion") == version and info.get("ProductVersion") == version, info
    assert info.get("FileDescription"), info
    assert fixed_versions(exe) == (four, four)
    assert 107 in icon_groups(exe)

    setup = pefile.PE(str(package.setup))
    assert string_info(setup).get("ProductVersion") == version
    assert fixed_versions(setup)[1] == four

    login_skin = (paths.bin_dir() / "skin" / "FormLogin.xml").read_text(encoding="utf-8")
    assert f"Client {version}\"" in login_skin
    assert "@TESSARIND_VERSION@" not in login_skin

    # The zip holds exactly the build's executable and skin, and a README.
    built = files_under(paths.bin_dir() / "skin")
    expected = {"tessarind.exe": paths.client_exe().read_bytes(),
                **{f"skin/{name}": data for name, data in built.items()}}
    with zipfile.ZipFile(package.portable) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}
        assert names == set(expected) | {"README.txt"}
        for name, data in expected.items():
            assert z.read(name) == data, f"{name} in the zip differs from the build's"
        assert version in z.read("README.txt").decode("utf-8")


# --- installing, starting, uninstalling ------------------------------------

@dataclass
class Mode:
    switch: str
    hive: str
    # The install folder and the Start menu folder below drive_c ({user}: the
    # prefix's user).
    folder: str
    start_menu: str
    edge_present: bool
    purge: bool


MODES = {
    "per-user": Mode("/CurrentUser", "HKCU", r"users/{user}/AppData/Local/Programs/Tessarind",
                     "users/{user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
                     edge_present=False, purge=False),
    "per-machine": Mode("/AllUsers", "HKLM", "Program Files/Tessarind",
                        "ProgramData/Microsoft/Windows/Start Menu/Programs",
                        edge_present=True, purge=True),
}


def reg_query(wine, key):
    """The values of a registry key as a dict, or None when it is missing."""
    out = wine.run(["reg", "query", key], capture_output=True, text=True,
                   stdin=subprocess.DEVNULL)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.splitlines():
        m = re.match(r"^\s{4}(.+?)\s{4}(REG_\w+)\s{4}(.*)$", line)
        if m:
            values[m.group(1)] = int(m.group(3), 16) if m.group(2) == "REG_DWORD" else m.group(3)
    return values


def to_unix(wine, windows_path: str) -> Path:
    assert windows_path[:3].upper() == "C:\\", windows_path
    return wine.c_drive() / windows_path[3:].replace("\\", "/")


def prefix_user(wine) -> str:
    users = [p.name for p in (wine.c_drive() / "users").iterdir()
             if p.is_dir() and p.name != "Public"]
    assert len(users) == 1, users
    return users[0]


@pytest.mark.parametrize("mode_name", sorted(MODES))
def test_silent_install_start_and_uninstall(mode_name, package, wine, launch, driver, site,
                                            skin_of):
    mode = MODES[mode_name]
    user = prefix_user(wine)
    roaming = wine.c_drive() / "users" / user / "AppData" / "Roaming"
    # Someone else's data in %APPDATA%: no uninstall may touch it.
    (roaming / "OtherGame").mkdir(parents=True, exist_ok=True)
    (roaming / "OtherGame" / "save.dat").write_text("keep me")
    before = set(p.name for p in roaming.iterdir())
    if mode.edge_present:
        edge = wine.c_drive() / "Program Files/Microsoft/Edge/Application/msedge.exe"
        edge.parent.mkdir(parents=True)
        edge.write_bytes(b"MZ")

    setup = launch("/S", mode.switch, exe=package.setup)
    assert setup.wait(120) == 0
    notices = [line for line in setup.debug_lines() if NO_BROWSER in line]
    assert bool(notices) != mode.edge_present, setup.debug_lines()

    key = f"{mode.hive}\\{UNINSTALL_KEY}"
    entry = reg_query(wine, key)
    assert entry, f"no uninstall entry under {key}"
    folder = wine.c_drive() / mode.folder.format(user=user)
    assert to_unix(wine, entry["InstallLocation"]) == folder
    install = entry["InstallLocation"]
    assert (entry["DisplayName"], entry["DisplayVersion"], entry["Publisher"]) == (
        "Tessarind", package.version, "Tessarind")
    assert entry["DisplayIcon"] == install + r"\tessarind.exe,0"
    uninstaller = f'"{install}\\uninstall.exe"'
    assert entry["UninstallString"] == f"{uninstaller} {mode.switch}"
    assert entry["QuietUninstallString"] == f"{uninstaller} /S {mode.switch}"
    assert (entry["NoModify"], entry["NoRepair"]) == (1, 1)
    installed = files_under(folder)
    assert installed.pop("uninstall.exe", None), "no uninstaller in the install folder"
    assert installed == files_under(package.stage)
    size_kb = sum(p.stat().st_size for p in folder.rglob("*") if p.is_file()) / 1024
    assert abs(entry["EstimatedSize"] - size_kb) <= 8
    shortcut = wine.c_drive() / mode.start_menu.format(user=user) / "Tessarind.lnk"
    assert shortcut.is_file()

    # The installed client starts: the login window, its page from Chromium.
    exe = folder / "tessarind.exe"
    client = launch(*site.client_args(), exe=exe)
    login, host = wait_for_login(driver)
    page = driver.wait_until(lambda: [c for c in driver.children(host["hwnd"])
                                      if c["caption"] == LOGIN_TITLE], timeout=START)
    assert page, f"the login page did not load: {driver.children(host['hwnd'])}"
    x, y = skin_of("FormLogin.xml", exe=exe).control_center_on_screen("closebtn", login)
    driver.move(x, y)
    driver.click(x, y)
    client.wait(30)
    assert all(mark in set(p.name for p in roaming.iterdir()) for mark in PROFILE_MARKS)

    # Uninstall as "Apps and features" would, silently. The uninstaller runs
    # from a copy in the temporary folder, so `wine` returns at once; its
    # entry goes last, once the files are gone.
    command = shlex.split(entry["QuietUninstallString"], posix=False)
    command = [command[0].strip('"'), *command[1:]] + (["/PURGE"] if mode.purge else [])
    assert wine.run(command, stdin=subprocess.DEVNULL, timeout=60).returncode == 0
    assert wait_until(lambda: reg_query(wine, key) is None, timeout=60), \
        f"the uninstall entry is still there: {reg_query(wine, key)}"
    left = [p for p in [folder, shortcut] if p.exists()]
    assert not left, f"left after uninstalling: {left} {list(folder.rglob('*'))}"
    after = set(p.name for p in roaming.iterdir())
    assert (roaming / "OtherGame" / "save.dat").read_text() == "keep me"
    if mode.purge:
        assert after == before, f"/PURGE left or took: {sorted(after ^ before)}"
    else:
        assert after >= before | set(PROFILE_MARKS)
