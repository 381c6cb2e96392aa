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
