"""The show's nominal schedule, from the whole show run on the recording
console (build/tests/support/virtual_show --timeline)."""

import os
import re
import subprocess

from goldens import CREDIT

HERE = os.path.dirname(os.path.abspath(__file__))
VIRTUAL_SHOW = os.environ.get("FROSTWHIM_VIRTUAL_SHOW",
                              os.path.join(HERE, "..", "..", "build", "tests", "support", "virtual_show"))


def virtual_show(mode, answer):
    """What virtual_show writes in `mode` ("--timeline", "--screens") for a
    show answered with `answer`."""
    return subprocess.run([VIRTUAL_SHOW, mode, answer], stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")


def timeline(answer="y\r"):
    calls = []
    for line in virtual_show("--timeline", answer).splitlines():
        at, call = line.split("\t", 1)
        calls.append((int(at), call))
    return calls


def syllable_characters():
    """(ms after the first syllable, column, row, character) for every
    character the performance lights, in order."""
    calls = timeline()
    start = None
    place = None
    lit = []
    for at, call in calls:
        m = re.match(r"move (\d+),(\d+)$", call)
        if m:
            place = (int(m.group(1)), int(m.group(2)))
            continue
        m = re.match(r'text "(.)"$', call)
        if m and place:
            if start is None:
                if m.group(1) != "D":
                    continue
                start = at
            lit.append((at - start, place[0], place[1], m.group(1)))
            place = None
        else:
            place = None
    credit = next(at for at, call in calls if CREDIT in call)
    return lit, credit - start


def tones():
    """(start ms, length ms, hz) of every tone, consecutive notes of one pitch
    merged, since nothing sounds between them; times from the first tone."""
    calls = timeline()
    out = []
    sounding = None
    for at, call in calls:
        m = re.match(r"tone (\d+)$", call)
        if m:
            hz = int(m.group(1))
            if sounding and sounding[2] == hz and sounding[3] == at:
                sounding[3] = None  # the same pitch goes on
            else:
                if sounding and sounding[3] is not None:
                    out.append((sounding[0], sounding[3] - sounding[0], sounding[2]))
                sounding = [at, None, hz, None]
        elif call == "tone off" and sounding:
            sounding[3] = at
    if sounding and sounding[3] is not None:
        out.append((sounding[0], sounding[3] - sounding[0], sounding[2]))
    first = out[0][0]
    return [(s - first, length, hz) for s, length, hz in out]
