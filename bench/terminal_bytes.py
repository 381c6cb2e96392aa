"""Bytes sent to the terminal over a whole show, for each kind of terminal.
Run by bench/bench.py; also on its own, with the tests' helpers on the path:
PYTHONPATH=tests/python python3 bench/terminal_bytes.py [program]."""

import sys
import threading

import runs
from terminal import PROGRAM, Terminal

# 256 and direct colours, 16, 8 (xterm, screen), the Linux console.
TERMINALS = ["xterm-256color", "xterm-direct", "xterm-16color", "xterm", "screen", "screen-256color",
             "tmux-256color", "linux"]


def bytes_of_a_show(term, program=PROGRAM):
    output, _ = runs.whole_show(Terminal(term=term, argv=[program]), b"n")
    return sum(len(data) for _, data in output)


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
