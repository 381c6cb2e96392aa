"""The Windows edition's figures under Wine (run by bench.py): the .exe's
size, its start to the whole title, and its schedule against the nominal
one, read off the terminal that Wine's console draws on. Wine's own costs
are in these figures: each console call is a round trip to Wine's console
process, which then writes to the terminal."""

import os
import shutil
import statistics
import tempfile

import audio
import prefix
import runs
import schedule
import wine
from winsound import merge_notes_of_one_pitch, sound_home, wav_samples
from winterm import WINE_START_SECONDS, WineTerminal

WHITE_ON_TERMINAL = 15  # Wine's console sends the PC's white as bright white


def figures(syllable_timing, show_runs=3):
    size = os.path.getsize(wine.PROGRAM)
    prefix.make()
    try:
        starts = runs.start_up_ms(WineTerminal, 5, WINE_START_SECONDS, rest_s=0.5)
        schedules = []
        for _ in range(show_runs):
            output, _ = runs.whole_show(WineTerminal(), b"n", start_timeout_s=WINE_START_SECONDS)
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
        capture = sound_home(home, "show.wav")
        runs.whole_show(WineTerminal(sound_home=home), b"y", start_timeout_s=WINE_START_SECONDS)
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
        print("| Windows .exe under Wine, schedule: credit off nominal / lit characters seen / worst offset (median) | %+.1f ms / %d of %d / %+.1f ms (%+.1f) | (Wine's timers; terminal edition: within 5 ms) |"
              % (credit_error, count, total, max(offsets, key=abs), statistics.median(offsets)))
    print("| Windows .exe under Wine, %d tones through ALSA's file output: the first against its note (the device opened at the first tone) / the others' length off their notes, median / worst | %+.1f / %+.1f / %+.1f ms | within one buffer (10 ms) |"
          % (len(errors), errors[0], statistics.median(errors[1:]), max(errors[1:], key=abs)))
