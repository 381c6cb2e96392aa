"""A parent that shares its terminal with the program, as `watch` does: it
sets the terminal as its own curses would, runs the program (its output
through a pipe, as `watch` reads it, or on the terminal itself), and once
the program asks its question (the test says so with SIGUSR1), takes a
Ctrl-C first: it puts the settings it found back (or, with --leaves, leaves
its own), then passes the break on to the program and ends with the
program's exit code.

    sharing_parent.py pipe|terminal [--leaves] PROGRAM"""

import os
import signal
import subprocess
import sys
import termios
import threading


def parent_mode(settings):
    """What the parent sets: no line editing, no echo, no line-end
    translation, as `watch`'s curses does."""
    mode = [list(field) if isinstance(field, list) else field for field in settings]
    mode[0] &= ~termios.ICRNL
    mode[1] &= ~termios.ONLCR
    mode[3] &= ~(termios.ICANON | termios.ECHO)
    return mode


def main():
    output, leaves, program = sys.argv[1], sys.argv[2] == "--leaves", sys.argv[-1]
    asked = threading.Event()
    signal.signal(signal.SIGUSR1, lambda *_: asked.set())
    tty = os.open("/dev/tty", os.O_RDWR)
    found = termios.tcgetattr(tty)
    own = parent_mode(found)
    termios.tcsetattr(tty, termios.TCSANOW, own)
    piped = output == "pipe"
    child = subprocess.Popen([program], stdout=subprocess.PIPE if piped else None,
                             stderr=subprocess.STDOUT if piped else None)
    if piped:
        threading.Thread(target=child.stdout.read, daemon=True).start()
    # The test sends SIGUSR1 once the program asks its question.
    if not asked.wait(10):
        sys.exit("nobody said the program was asking")
    if termios.tcgetattr(tty) == own:
        sys.exit("the program set no settings of its own")
    if not leaves:
        termios.tcsetattr(tty, termios.TCSANOW, found)
    child.send_signal(signal.SIGINT)
    sys.exit(child.wait())


if __name__ == "__main__":
    main()
