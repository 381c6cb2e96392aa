"""The Windows edition's figures under Wine (run by bench.py): the .exe's
size, its start to the whole title, and its schedule against the nominal
one, read off the terminal that Wine's console draws on. Wine's own costs
are in these figures: each console call is a round trip to Wine's console
process, which then writes to the terminal."""

import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
import prefix  # noqa: E402
import wine  # noqa: E402
import audio  # noqa: E402
import schedule  # noqa: E402
from winsound import ASOUNDRC, merge_notes_of_one_pitch, wav_samples  # noqa: E402
from terminal import ENTER  # noqa: E402
from winterm import WineTerminal  # noqa: E402

WHITE_ON_TERMINAL = 15  # Wine's console sends the PC's white as bright white


def figures(syllable_timing, runs=3):
    size = os.path.getsize(wine.PROGRAM)
    prefix.make()
    try:
        starts = []
        for _ in range(5):
            t = WineTerminal()
            t.wait_for_text("Merry Christmas!", 20)
            starts.append(t.time_of(b"Merry Christmas!") * 1000)
            t.close()
            time.sleep(0.5)
        schedules = []
        for _ in range(runs):
            t = WineTerminal()
            t.wait_for_text("Do you want sounds? ", 20)
            t.send(b"n" + ENTER)
            assert t.wait_for_exit(60) == 0
            output = list(t.output)
            t.close()
            schedules.append(syllable_timing(output, white=WHITE_ON_TERMINAL))
        tones = tone_lengths()
    finally:
        prefix.stop()
    return {"size": size, "starts": starts, "schedules": schedules, "tones": tones}


def tone_lengths():
    """One run answered "y", its sound through Wine's ALSA driver into ALSA's
    file output: each tone's length against its note's."""
    home = tempfile.mkdtemp(prefix="frostwhim-wine-bench-")
    try:
        capture = os.path.join(home, "show.wav")
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC % capture)
        t = WineTerminal(sound_home=home)
        t.wait_for_text("Do you want sounds? ", 20)
        t.send(b"y" + ENTER)
        assert t.wait_for_exit(60) == 0
        t.close()
        samples, _ = wav_samples(capture)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    heard = [x for x in merge_notes_of_one_pitch(audio.segments(samples)) if x[0] == "tone"]
    wanted = schedule.tones()
    return [(got[2] - got[1]) * 1000 / audio.RATE - length for got, (_, length, _) in zip(heard, wanted)]


def print_rows(found):
    errors = found["tones"]
    print("| Windows .exe (static, stripped): size | %.0f KB | one file, no DLL of its own |" % (found["size"] / 1024))
    print("| Windows .exe under Wine: start to the whole title, %d runs: median / worst | %.0f / %.0f ms | (Wine's start, with its server running) |"
          % (len(found["starts"]), statistics.median(found["starts"]), max(found["starts"])))
    for count, total, offsets, credit_error in found["schedules"]:
        print("| Windows .exe under Wine, schedule: credit off nominal / lit characters seen / worst offset (median) | %+.1f ms / %d of %d / %+.1f ms (%+.1f) | (Wine's console costs; terminal edition: within 5 ms) |"
              % (credit_error, count, total, max(offsets, key=abs), statistics.median(offsets)))
    print("| Windows .exe under Wine, %d tones through ALSA's file output: length off its note, median / worst | %+.1f / %+.1f ms | (Wine's console costs between the notes) |"
          % (len(errors), statistics.median(errors), max(errors, key=abs)))
