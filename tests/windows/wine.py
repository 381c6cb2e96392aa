"""Runs the Windows edition (build-windows/, from `make windows`) under
Debian's Wine, with no display: one Wine prefix per test run, made by
`prefix.py make` and its server stopped by `prefix.py stop` (the CTest
fixture around the Windows tests)."""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

BUILD = os.environ.get("FROSTWHIM_WINDOWS_BUILD", os.path.join(ROOT, "build-windows"))
PROGRAM = os.path.join(BUILD, "frostwhim.exe")
SCREENS_PROGRAM = os.path.join(BUILD, "frostwhim_screens.exe")
UNIT_TESTS = os.path.join(BUILD, "unit_tests.exe")
TYPIST = os.path.join(BUILD, "console_typist.exe")  # tests/windows/console_typist.cpp
PREFIX = os.path.join(BUILD, "wine-prefix")


def _tool(name, fallback):
    # Debian's wine64 package keeps its loader here; /usr/bin/wine is a
    # wrapper that looks for the 32-bit one first and complains without it.
    path = os.path.join("/usr/lib/wine", name)
    return path if os.access(path, os.X_OK) else (shutil.which(fallback) or fallback)


WINE = _tool("wine64", "wine")
WINESERVER = _tool("wineserver", "wineserver")


def environment(sound_home=None, extra=None):
    """Wine's environment for a test: the run's prefix, quiet, no display,
    no Mono or Gecko to install. Without `sound_home` Wine gets no sound
    driver at all (the program then has no device); with it, HOME is that
    folder, whose .asoundrc names ALSA's output."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": sound_home or os.environ.get("HOME", "/"),
        "WINEPREFIX": PREFIX,
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=" + ("" if sound_home else ";winealsa.drv=d"),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    }
    if os.environ.get("TMPDIR"):
        env["TMPDIR"] = os.environ["TMPDIR"]
    env.update(extra or {})
    return env


def windows_path(path):
    """A Linux path as the program under Wine opens it (Wine's drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


if __name__ == "__main__":
    # wine.py PROGRAM.exe [ARGS]: runs it under the run's prefix.
    sys.exit(subprocess.run([WINE] + sys.argv[1:], env=environment()).returncode)
