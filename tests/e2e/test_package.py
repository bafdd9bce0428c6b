"""The Windows package as a player gets it: scripts/package.sh makes the
installer and the portable zip from the build under test, once for this
module. One version labels everything; the installer installs silently into
a fresh prefix, for the user or for the machine, with its "Apps and
features" entry; the installed client starts; the uninstaller, run as that
entry says, leaves nothing it installed and, unless asked, the player's
game data. Asked, it removes the client's browser profile and no other
program's, and only for the user signed in; put into a drive's root or a
folder with other files, the package takes and gives back its files only."""
import re
import shlex
import subprocess
import zipfile
from dataclasses import dataclass, field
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
# The client's note beside the profile of whose it is (app/profile_owner.h).
MARKER = "Tessarind/profile-owner"
# What the installer notes of the folders it made (installer/tessarind.nsi).
RECORD = "uninstall.ini"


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


def tree(root: Path) -> set:
    """Every file and folder below `root`, as relative POSIX paths (folders
    end in /)."""
    return {p.relative_to(root).as_posix() + ("/" if p.is_dir() else "")
            for p in root.rglob("*")}


def seed(root: Path, entries: dict) -> None:
    """Files (name: text) and folders (name: None) below `root`."""
    for name, text in entries.items():
        path = root / name
        if text is None:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)


def install(wine, launch, package, switch, folder=None):
    """A silent install; returns the uninstall entry it wrote."""
    args = ["/S", switch] + ([f"/D={folder}"] if folder else [])
    setup = launch(*args, exe=package.setup)
    assert setup.wait(120) == 0, setup.debug_lines()[-10:]
    hive = "HKLM" if switch == "/AllUsers" else "HKCU"
    entry = reg_query(wine, f"{hive}\\{UNINSTALL_KEY}")
    assert entry, f"no uninstall entry under {hive}"
    return entry


def uninstall(wine, entry, switch, purge):
    """Runs the entry's QuietUninstallString (with /PURGE if asked) and waits
    for the entry to go. The uninstaller runs from a copy in the temporary
    folder, so `wine` returns at once; its entry goes last, once the files
    are gone."""
    hive = "HKLM" if switch == "/AllUsers" else "HKCU"
    command = shlex.split(entry["QuietUninstallString"], posix=False)
    command = [command[0].strip('"'), *command[1:]] + (["/PURGE"] if purge else [])
    assert wine.run(command, stdin=subprocess.DEVNULL, timeout=60).returncode == 0
    key = f"{hive}\\{UNINSTALL_KEY}"
    assert wait_until(lambda: reg_query(wine, key) is None, timeout=60), \
        f"the uninstall entry is still there: {reg_query(wine, key)}"


def start_and_close(launch, driver, site, skin_of, exe):
    """The installed client up to its login page, closed by its button."""
    client = launch(*site.client_args(), exe=exe)
    login, host = wait_for_login(driver)
    page = driver.wait_until(lambda: [c for c in driver.children(host["hwnd"])
                                      if c["caption"] == LOGIN_TITLE], timeout=START)
    assert page, f"the login page did not load: {driver.children(host['hwnd'])}"
    x, y = skin_of("FormLogin.xml", exe=exe).control_center_on_screen("closebtn", login)
    driver.move(x, y)
    driver.click(x, y)
    assert client.wait(30) == 0


def installed_kb(folder: Path, names) -> float:
    return sum((folder / n).stat().st_size for n in names) / 1024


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
    install_location = entry["InstallLocation"]
    assert (entry["DisplayName"], entry["DisplayVersion"], entry["Publisher"]) == (
        "Tessarind", package.version, "Tessarind")
    assert entry["DisplayIcon"] == install_location + r"\tessarind.exe,0"
    uninstaller = f'"{install_location}\\uninstall.exe"'
    assert entry["UninstallString"] == f"{uninstaller} {mode.switch}"
    assert entry["QuietUninstallString"] == f"{uninstaller} /S {mode.switch}"
    assert (entry["NoModify"], entry["NoRepair"]) == (1, 1)
    installed = files_under(folder)
    assert installed.pop("uninstall.exe", None), "no uninstaller in the install folder"
    # The installer made the install folder and the skin's: it notes so.
    record = installed.pop(RECORD, b"").decode()
    assert "folder=yes" in record and "folder\\skin=yes" in record, record
    assert installed == files_under(package.stage)
    size_kb = sum(p.stat().st_size for p in folder.rglob("*") if p.is_file()) / 1024
    assert abs(entry["EstimatedSize"] - size_kb) <= 8
    shortcut = wine.c_drive() / mode.start_menu.format(user=user) / "Tessarind.lnk"
    assert shortcut.is_file()

    # The installed client starts: the login window, its page from Chromium.
    start_and_close(launch, driver, site, skin_of, folder / "tessarind.exe")
    assert all(mark in set(p.name for p in roaming.iterdir()) for mark in PROFILE_MARKS)
    # The profile was made by the client, which says so beside it.
    assert (roaming / MARKER).read_text().splitlines()[1:] == ["own"]

    uninstall(wine, entry, mode.switch, mode.purge)
    left = [p for p in [folder, shortcut] if p.exists()]
    assert not left, f"left after uninstalling: {left} {list(folder.rglob('*'))}"
    after = set(p.name for p in roaming.iterdir())
    assert (roaming / "OtherGame" / "save.dat").read_text() == "keep me"
    if mode.purge:
        assert after == before, f"/PURGE left or took: {sorted(after ^ before)}"
    else:
        assert after >= before | set(PROFILE_MARKS)


# --- what a purge takes -------------------------------------------------------

@dataclass
class PurgeCase:
    there_first: dict  # %APPDATA% before the client's first start (name: text, or None: folder)
    client_runs: bool
    stays: set  # below %APPDATA% after the purge
    goes: set
    links_later: dict = field(default_factory=dict)  # made after the client ran: link: target


PURGES = {
    # The profile the client's Chromium made: all of it goes.
    "the client's own profile": PurgeCase(
        {}, True, set(), {"Local State", "Default/", "Tessarind/"}),
    # Another Chromium-based program keeps its profile in %APPDATA%: the
    # client finds it there first, shares it, and a purge leaves it.
    "another program's profile": PurgeCase(
        {"Local State": "{}", "Default/Theirs.dat": "theirs"}, True,
        {"Local State", "Default/Theirs.dat"}, {"Tessarind/"}),
    # Another program's entry of a profile's name, but no profile: the
    # client's profile goes, that entry stays.
    "another program's Crashpad": PurgeCase(
        {"Crashpad/theirs.dmp": "theirs"}, True,
        {"Crashpad/theirs.dmp"}, {"Local State", "Default/", "Tessarind/"}),
    # A client from before the marker: its settings beside its profile.
    "a profile from before the marker": PurgeCase(
        {"Local State": "{}", "Default/Cookies": "c", "Tessarind/settings.json": "{}"}, False,
        set(), {"Local State", "Default/", "Tessarind/"}),
    # Links in the client's profile, to a folder of another program's: they
    # go, or stay (Wine cannot remove a link to a folder), but what they
    # point to stays.
    "links in the client's profile": PurgeCase(
        {}, True, set(), {"Local State", "Tessarind/"},
        links_later={"GrShaderCache": "OtherGame", "Default/linked": "../OtherGame"}),
    # A profile nobody claims: no marker, no client's settings.
    "a profile of no known client": PurgeCase(
        {"Local State": "{}", "Default/Cookies": "c"}, False,
        {"Local State", "Default/Cookies"}, set()),
}


@pytest.mark.parametrize("case_name", sorted(PURGES))
def test_a_purge_takes_the_clients_profile_and_nothing_else(case_name, package, wine, launch,
                                                            driver, site, skin_of):
    case = PURGES[case_name]
    roaming = wine.roaming()
    seed(roaming, {"OtherGame/save.dat": "keep me", **case.there_first})
    entry = install(wine, launch, package, "/CurrentUser")
    if case.client_runs:
        start_and_close(launch, driver, site, skin_of,
                        to_unix(wine, entry["InstallLocation"]) / "tessarind.exe")
    for link, target in case.links_later.items():
        (roaming / link).symlink_to(target, target_is_directory=True)
    uninstall(wine, entry, "/CurrentUser", purge=True)
    now = tree(roaming)
    assert "OtherGame/save.dat" in now
    assert case.stays <= now, f"taken: {sorted(case.stays - now)}"
    assert not case.goes & now, f"left: {sorted(case.goes & now)}"
    # What stays is as it was (but a Local State the client's Chromium shared,
    # which Chromium rewrites).
    for name in case.stays - {"Local State"}:
        assert (roaming / name).read_text() == case.there_first[name], name


# --- a folder that is not the installer's alone -------------------------------

FOLDERS = {
    # A drive's root: the files go in beside everything else there, among
    # them a folder of the skin's name that was there already (empty) and a
    # large file, which no size estimate may count.
    "a drive's root": ("C:\\", "", {"skin": None, "notes.txt": "mine"}),
    "a folder with other files": ("C:\\Games\\Shelf", "Games/Shelf",
                                  {"other.txt": "mine", "skin/mine.xml": "<mine/>", "saves": None}),
}


def where_files_go(folder: Path) -> set:
    """What the installer's files can touch in `folder`: its own entries and
    everything below its skin folder (a drive's root also holds Wine's
    folders, where the uninstaller runs from a temporary copy)."""
    seen = {p.name + ("/" if p.is_dir() else "") for p in folder.iterdir()}
    if (folder / "skin").is_dir():
        seen |= {"skin/" + p for p in tree(folder / "skin")}
    return seen


@pytest.mark.parametrize("folder_name", sorted(FOLDERS))
def test_an_install_beside_other_files_takes_and_gives_back_only_its_own(folder_name, package,
                                                                        wine, launch):
    target, below_c, there = FOLDERS[folder_name]
    folder = wine.c_drive() / below_c if below_c else wine.c_drive()
    seed(folder, there)
    big = folder / "big.bin"
    with open(big, "wb") as f:
        f.truncate(1 << 30)  # sparse: 1 GB to a walk of the folder, nothing on disk
    before = where_files_go(folder)

    entry = install(wine, launch, package, "/CurrentUser", folder=target)
    assert entry["InstallLocation"] == target
    ours = set(files_under(package.stage)) | {"uninstall.exe"}
    assert ours <= where_files_go(folder), f"not installed: {sorted(ours - where_files_go(folder))}"
    # Its own files, not the folder's: the folder holds 1 GB more.
    assert abs(entry["EstimatedSize"] - installed_kb(folder, ours)) <= 8, entry["EstimatedSize"]
    # Every folder the files went to was there: the installer made none, and
    # has nothing to note.
    assert RECORD not in where_files_go(folder)

    uninstall(wine, entry, "/CurrentUser", purge=False)
    after = where_files_go(folder)
    assert after == before, f"changed: {sorted(after ^ before)}"


# --- a per-machine purge run by another account --------------------------------

@pytest.fixture(scope="module")
def purge_probe(package, tmp_path_factory):
    """installer/game_data.nsh's purge in a driver of its own, which takes the
    identities from its command line (tests/e2e/game_data_probe.nsi)."""
    out = tmp_path_factory.mktemp("probe") / "game_data_probe.exe"
    result = subprocess.run(
        ["makensis", "-V2", f"-DFILES={package.setup.parent / 'files.nsh'}",
         f"-DINSTALLER={paths.REPO / 'installer'}", f"-DOUTFILE={out}",
         str(Path(__file__).with_name("game_data_probe.nsi"))],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    return out


def run_probe(wine, probe, *args):
    result = wine.c_drive() / "probe-result.txt"
    result.unlink(missing_ok=True)
    assert wine.run([str(probe), r"/OUT=C:\probe-result.txt", *args],
                    stdin=subprocess.DEVNULL, timeout=60).returncode == 0
    return dict(line.split("=", 1) for line in result.read_text().splitlines())


PLAYER = "S-1-5-21-0-0-0-1000"  # the prefix's one user
ADMIN = "S-1-5-21-0-0-0-1001"

# (install mode, the uninstaller's account, the session's user, whether the
# account's own client profile goes)
IDENTITIES = {
    "per-machine, run by the player signed in": ("AllUsers", PLAYER, PLAYER, True),
    "per-machine, run as another administrator": ("AllUsers", ADMIN, PLAYER, False),
    "per-machine, nobody signed in": ("AllUsers", ADMIN, "", False),
    "per-user, whoever is signed in": ("CurrentUser", ADMIN, PLAYER, True),
}


@pytest.mark.parametrize("identity", sorted(IDENTITIES))
def test_a_per_machine_purge_takes_only_the_signed_in_players_data(identity, purge_probe, wine):
    mode, account, session, purged = IDENTITIES[identity]
    roaming = wine.roaming()
    # The account's own roaming folder holds a client profile of its own.
    seed(roaming, {"Local State": "{}", "Default/Cookies": "c",
                   "Tessarind/profile-owner": "# the client's\r\nown\r\n"})
    seen = run_probe(wine, purge_probe, f"/MODE={mode}", f"/PROCESS={account}",
                     f"/SESSION={session}")
    left = {"Local State", "Default/Cookies", "Tessarind/profile-owner"} & tree(roaming)
    if purged:
        assert not left and seen["claim"] == "own", (seen, left)
    else:
        assert len(left) == 3, f"another account's purge took {seen}: left only {left}"
        assert seen["folder"] == "" and seen["why"], seen


def test_the_uninstaller_finds_the_account_it_runs_as_signed_in(purge_probe, wine):
    """Under Wine the uninstaller's account is the session's user, as for a
    player who uninstalls as themselves."""
    seen = run_probe(wine, purge_probe, "/MODE=AllUsers", "/REAL")
    assert seen["process"].startswith("S-1-5-") and seen["process"] == seen["session"], seen
    assert seen["folder"] == seen["roaming"] and seen["roaming"], seen
