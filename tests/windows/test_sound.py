"""The whole performance through the real sound path under Wine: the wave
output, Wine's ALSA driver, and ALSA's file output (a .asoundrc for this
test only): every pitch the PC's, every rest silent."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402  (first: it finds the terminal tests' helpers)
import audio  # noqa: E402
import schedule  # noqa: E402
from terminal import ENTER  # noqa: E402
from winsound import ASOUNDRC, merge_notes_of_one_pitch, wav_samples  # noqa: E402
from winterm import WineTerminal  # noqa: E402

class SoundTest(unittest.TestCase):
    def sound_home(self, capture_name):
        home = tempfile.mkdtemp(prefix="frostwhim-wine-sound-")
        self.addCleanup(shutil.rmtree, home, True)
        capture = os.path.join(home, capture_name)
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC % capture)
        return home, capture

    def test_a_device_that_never_answers_holds_neither_the_show_nor_its_end(self):
        # ALSA's file output into a pipe that nobody reads: opening the
        # device waits for a reader for good.
        home, fifo = self.sound_home("nobody-reads")
        os.mkfifo(fifo)
        t = WineTerminal(sound_home=home, stderr="file")
        self.addCleanup(t.close)
        t.wait_for_text("Do you want sounds? ", 20)
        t.send(b"y" + ENTER)
        answered = time.monotonic()
        t.wait_for_text("Dashing through the snow", 5)
        self.assertEqual(t.wait_for_exit(55), 0)
        # The show's 36.5 s, Wine's console costs (0.2 s), the device's
        # grace at the end (0.2 s) and the process's end.
        self.assertLess(time.monotonic() - answered, 36.5 + 2.0)
        # Wine's own driver probe may give up on the device first ("could
        # not be opened"); either way one line says why it was silent.
        self.assertRegex(t.stderr_text(),
                         r"^frostwhim: played without sound: the sound device (did not answer|could not be opened: .*)\r\n$")

    def test_full_performance_pitches_and_silent_rests(self):
        home, capture = self.sound_home("show.wav")
        t = WineTerminal(sound_home=home, stderr="file")
        self.addCleanup(t.close)
        t.wait_for_text("Do you want sounds? ", 20)
        t.send(b"y" + ENTER)
        self.assertEqual(t.wait_for_exit(55), 0)
        self.assertEqual(t.stderr_text(), "")

        samples, rate = wav_samples(capture)
        self.assertEqual(rate, audio.RATE)
        heard = merge_notes_of_one_pitch(audio.segments(samples))
        wanted = audio.expected(schedule.tones())
        audio.check_performance(self, heard, wanted)


if __name__ == "__main__":
    unittest.main()
