"""Where things are: the repository, the build and the harness's own files."""
import os
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]


def build_dir() -> Path:
    """The build under test: $TESSARIND_BUILD, else the repository's build/."""
    env = os.environ.get("TESSARIND_BUILD")
    return Path(env).resolve() if env else REPO / "build"


def bin_dir() -> Path:
    return build_dir() / "bin"


def client_exe() -> Path:
    return bin_dir() / "tessarind.exe"


def windriver_exe() -> Path:
    return bin_dir() / "windriver.exe"


def recorder_exe() -> Path:
    return bin_dir() / "recorder.exe"


def e2e_state_dir() -> Path:
    """Machine-level state shared by runs: the template prefix lives here."""
    return REPO / "build" / "e2e"


def screenshot_dir() -> Path:
    return REPO / "build" / "e2e-screenshots"


def to_windows(path) -> str:
    """A Unix path as Wine sees it through drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")
