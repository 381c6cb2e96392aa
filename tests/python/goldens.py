"""The golden files (tests/golden) as the Python tests read them: the golden
screens' layers, and what the show says around the song. The title's rows,
the prompt and the cell where its answer starts come from here rather than
from the tests, so that a new title is one change of the program and
`make goldens`."""

import os
import re

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")


def load_golden(name):
    """The characters, foreground and background layers of a golden screen."""
    layers = {}
    part = None
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line in ("characters", "foreground", "background"):
                part = layers.setdefault(line, [])
                continue
            part.append(line[1:-1])
    return layers


def _show_words():
    """The title's rows above the prompt (title_screen.txt), the prompt as it
    is written (the timeline's first text after the title's pause), its row
    (where prompt_screen.txt differs from the title) and the credit with the
    width of its field. Stops the import where the goldens do not say them."""
    with open(os.path.join(GOLDEN, "show_timeline.txt"), encoding="utf-8") as f:
        calls = f.read().splitlines()
    first_pause = next(i for i, call in enumerate(calls) if call.startswith("pause "))
    prompt = re.fullmatch(r'text "(.*)"', calls[first_pause + 1]).group(1)
    field, credit = next(m.groups() for m in map(re.compile(r'text (\d+) "(.*)"').fullmatch, calls) if m)
    title = [row.rstrip() for row in load_golden("title_screen.txt")["characters"]]
    asked = [row.rstrip() for row in load_golden("prompt_screen.txt")["characters"]]
    row = next(r for r in range(len(title)) if asked[r] != title[r]) + 1
    if asked[row - 1] != prompt.rstrip():
        raise ValueError("prompt_screen.txt's prompt is not %r" % prompt)
    return title[:row - 1], prompt, row, credit, int(field)


TITLE_ROWS, PROMPT, PROMPT_ROW, CREDIT, CREDIT_FIELD = _show_words()
ANSWER_COLUMN = len(PROMPT) + 1  # where the typed answer starts, on PROMPT_ROW
TITLE_TEXTS = [row for row in TITLE_ROWS if row]  # the title's lines of text, the first written first
