"""The Windows edition under Wine in a pseudo-terminal read through libvterm,
the console buffers that its test build writes, and the keys that
console_typist.exe types into the console where the terminal cannot."""

import os
import tempfile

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


class TypistTerminal(WineTerminal):
    """The program run by console_typist.exe in Wine's console on the
    terminal, as from a shell: `act()` puts its `action`'s key events
    ("keys" or "break") into the console's input, and after the end
    `typist_result()` tells the console's input mode before, during and
    after the program and how many events it left for the shell."""

    def __init__(self, action, program=wine.PROGRAM, **kwargs):
        self.trigger = tempfile.mktemp(prefix="frostwhim-typist-")
        self.result = self.trigger + ".result"
        super().__init__(argv=[wine.WINE, wine.TYPIST, wine.windows_path(self.trigger), action,
                               wine.windows_path(self.result), wine.windows_path(program)], **kwargs)

    def act(self):
        open(self.trigger, "w").close()

    def typist_result(self):
        with open(self.result) as f:
            return {name: int(value) for name, value in (line.split() for line in f)}

    def close(self):
        super().close()
        for path in (self.trigger, self.result):
            if os.path.exists(path):
                os.remove(path)
