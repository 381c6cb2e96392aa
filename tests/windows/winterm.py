"""The Windows edition under Wine in a pseudo-terminal read through libvterm,
and the console buffers that its test build writes."""

import schedule
import wine
from terminal import Cell, Terminal

WINE_START_SECONDS = 20  # a loaded machine starts Wine slowly


class WineTerminal(Terminal):
    """The program under Wine in an 80 x 25 pseudo-terminal. Wine's console
    draws itself on the terminal with escape sequences."""

    def __init__(self, program=wine.PROGRAM, sound_home=None, env=None, argv=None, **kwargs):
        super().__init__(env=wine.environment(sound_home, env), argv=argv or [wine.WINE, program],
                         job_control=False, **kwargs)


def parse_screens(text):
    """Records of `virtual_show --screens` or of the test build's buffer
    dump: (moment, (column, row), cells), cells 25 rows of 80 Cells with the
    PC colours, or None for a record without them."""
    lines = text.splitlines()
    records = []
    i = 0
    while i < len(lines):
        moment, column, row = lines[i].split()
        i += 1
        cells = None
        if moment in ("pause", "end"):
            cells = []
            for line in lines[i:i + 25]:
                cells.append([Cell(chr(int(line[k:k + 4], 16)), int(line[k + 4:k + 6], 16) & 0x0F,
                                   int(line[k + 4:k + 6], 16) >> 4, False) for k in range(0, 480, 6)])
            i += 25
        records.append((moment, (int(column), int(row)), cells))
    return records


def read_screens(path):
    with open(path, encoding="ascii") as f:
        return parse_screens(f.read())


def virtual_screens(answer):
    return parse_screens(schedule.virtual_show("--screens", answer))
