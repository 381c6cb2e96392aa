"""The sound of the Windows edition under Wine, as ALSA's file output writes
it: the test's .asoundrc and the reading of its capture."""

import array
import os
import wave

import audio

# ALSA's default device, for Wine's ALSA driver: the sound into a WAV file.
ASOUNDRC = """pcm.!default {
  type file
  slave.pcm "null"
  file "%s"
  format "wav"
}
"""


# A machine without a sound card, whatever this one has: ALSA's defaults on
# a card that is not there, which ALSA complains of at length once asked.
NO_SOUND_CARD_ASOUNDRC = """defaults.pcm.card 9
defaults.ctl.card 9
"""

# The first note sounds from when the device is open, which happens at the
# first tone: it may be short by the time the opening took past the device's
# lead on the show. Under Wine on a busy machine that is most of this.
FIRST_TONE_OPENING_MS = 150


def no_sound_card_home(home):
    """Makes `home` (Wine's HOME) a machine without a sound card for ALSA."""
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(NO_SOUND_CARD_ASOUNDRC)


def sound_home(home, capture_name):
    """Makes `home` (Wine's HOME) send the sound to the file `capture_name` in
    it; gives that file's path."""
    capture = os.path.join(home, capture_name)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC % capture)
    return capture


def wav_samples(path):
    """The capture as floats, and its rate; it must be what the program
    sent, 16-bit mono."""
    with wave.open(path) as w:
        assert (w.getnchannels(), w.getsampwidth()) == (1, 2), w.getparams()
        frames = w.readframes(w.getnframes())
        rate = w.getframerate()
    samples = array.array("h")
    samples.frombytes(frames[: len(frames) // 2 * 2])
    return array.array("f", (s / 32768.0 for s in samples)), rate


def check_performance(test, heard, wanted):
    """audio.check_performance, but for the first tone's length, which the
    device's opening may take from (FIRST_TONE_OPENING_MS at most)."""
    audio.check_pitches(test, heard, wanted)
    audio.check_performance(test, heard[1:], wanted[1:])
    length_ms = (heard[0][2] - heard[0][1]) * 1000 / audio.RATE
    want_ms = wanted[0][2] - wanted[0][1]
    test.assertLessEqual(length_ms, want_ms + 15, "the first tone")
    test.assertGreater(length_ms, want_ms - FIRST_TONE_OPENING_MS, "the first tone")


def merge_notes_of_one_pitch(segments, gap_ms=10):
    """Joins two tones of one pitch with a short break between them. Under
    Wine each console write costs a fraction of a millisecond (more on a
    busy machine), so that a syllable's tone starts that much after the
    last one stopped, after its letters are drawn; the nominal schedule has
    no break there, so it counts them as one tone."""
    out = []
    for segment in segments:
        last = out[-1] if out else None
        if (last and last[0] == "tone" and segment[0] == "tone" and abs(last[3] - segment[3]) < last[3] * 0.01
                and (segment[1] - last[2]) * 1000 / audio.RATE < gap_ms):
            out[-1] = ["tone", last[1], segment[2], last[3]]
        else:
            out.append(list(segment))
    return out


# What the program keeps queued ahead of the card (wave_out_driver.cpp: six
# 10 ms buffers). ALSA's file output takes every buffer the moment it is
# written, so the file's side has only about 20 ms of sound in hand: where a
# thread of the sound path (the tone worker's, the wave output's) is held
# longer on a busy machine, Wine's ALSA driver finds less than a buffer at
# its wake and puts silence in, and the rest of the song comes that much
# later. A card, still playing what was queued, plays through such a hold;
# only one longer than the queue is heard as a break (docs/benchmarks.md).
QUEUED_MS = 60


def without_the_file_outputs_gaps(segments):
    """The segments as a card would have played them: a silence shorter than
    QUEUED_MS between two tones dropped (the score's shortest rest is 272
    ms), and two tones of one pitch on either side joined."""
    def held(i):
        segment = segments[i]
        return (segment[0] == "silence" and 0 < i < len(segments) - 1 and segments[i - 1][0] == "tone"
                and segments[i + 1][0] == "tone" and (segment[2] - segment[1]) * 1000 / audio.RATE < QUEUED_MS)
    return merge_notes_of_one_pitch([s for i, s in enumerate(segments) if not held(i)], QUEUED_MS)
