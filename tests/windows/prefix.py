"""The Wine prefix of one test run: `prefix.py make` makes it afresh under
build-windows/ and keeps its server running for the tests; `prefix.py stop`
stops the server (`wineserver -k`)."""

import os
import shutil
import subprocess
import sys

import wine


def make():
    if not os.path.exists(wine.PROGRAM):
        sys.exit("%s is missing: `make windows` builds it" % wine.PROGRAM)
    stop()
    shutil.rmtree(wine.PREFIX, ignore_errors=True)
    env = wine.environment()
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run([wine.WINE, "wineboot", "--init"], env=env, check=True, timeout=120, **quiet)
    # Wine's graphics driver for no display. Without it the console's first
    # key costs ten seconds: Wine then tries to start its desktop, for a
    # keyboard layout, and waits for it to fail.
    subprocess.run([wine.WINE, "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null",
                    "/f"], env=env, check=True, timeout=60, **quiet)
    stop()
    # Persistent: it stays between the tests' programs until `stop`, and
    # each program starts in a second rather than three.
    # (Its output away from the test's: CTest waits for what holds that.)
    subprocess.run([wine.WINESERVER, "-p"], env=env, check=True, timeout=30, **quiet)
    # The desktop, which Wine starts at the first key otherwise: from a
    # test's own session, which ends with the test and takes the desktop
    # with it, to leave the next test's first key waiting for a dead one.
    subprocess.Popen([wine.WINE, "explorer.exe", "/desktop"], env=env, start_new_session=True,
                     stdin=subprocess.DEVNULL, **quiet)
    print("Wine prefix made at", wine.PREFIX)


def stop():
    if os.path.isdir(wine.PREFIX):
        subprocess.run([wine.WINESERVER, "-k"], env=wine.environment(), timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    {"make": make, "stop": stop}[sys.argv[1]]()
