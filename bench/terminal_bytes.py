"""Bytes sent to the terminal over a whole show, for each kind of terminal.
Run by bench/bench.py; also on its own: python3 bench/terminal_bytes.py."""

import os
import sys
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
from terminal import ENTER, PROGRAM, Terminal  # noqa: E402

# 256 and direct colours, 16, 8 (xterm, screen), the Linux console.
TERMINALS = ["xterm-256color", "xterm-direct", "xterm-16color", "xterm", "screen", "linux"]


def bytes_of_a_show(term, program=PROGRAM):
    t = Terminal(term=term, argv=[program])
    t.wait_for_text("Do you want sounds? ")
    t.send(b"n" + ENTER)
    assert t.wait_for_exit(60) == 0
    sent = len(t.bytes_received())
    t.close()
    return sent


def figures(program=PROGRAM):
    """{terminal: bytes}, the shows run side by side."""
    out = {}
    threads = [threading.Thread(target=lambda term=term: out.__setitem__(term, bytes_of_a_show(term, program)))
               for term in TERMINALS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return {term: out[term] for term in TERMINALS}


if __name__ == "__main__":
    print(figures(sys.argv[1] if len(sys.argv) > 1 else PROGRAM))
