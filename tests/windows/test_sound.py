"""The whole performance through the real sound path under Wine: the wave
output, Wine's ALSA driver, and ALSA's file output (a .asoundrc for this
test only): every pitch the PC's, every rest silent."""

import os
import shutil
import tempfile
import time
import unittest

import audio
import schedule
from terminal import ENTER, PROMPT, SHOW_SECONDS
from winsound import check_performance, no_sound_card_home, sound_home, wav_samples, without_the_file_outputs_gaps
from winterm import WINE_START_SECONDS, TypistTerminal, WineTerminal

CTRL_S = b"\x13"  # the terminal's own pause of its output, and Ctrl-Q its end
CTRL_Q = b"\x11"


class SoundTest(unittest.TestCase):
    def sound_home(self, capture_name):
        home = tempfile.mkdtemp(prefix="frostwhim-wine-sound-")
        self.addCleanup(shutil.rmtree, home, True)
        return home, sound_home(home, capture_name)

    def test_a_device_that_never_answers_holds_neither_the_show_nor_its_end(self):
        # ALSA's file output into a pipe that nobody reads: opening the
        # device waits for a reader for good.
        home, fifo = self.sound_home("nobody-reads")
        os.mkfifo(fifo)
        t = WineTerminal(sound_home=home, stderr="file")
        self.addCleanup(t.close)
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        t.send(b"y" + ENTER)
        answered = time.monotonic()
        t.wait_for_text("Dashing through the snow", 5)
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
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
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        t.send(b"y" + ENTER)
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
        self.assertEqual(t.stderr_text(), "")

        self.check_capture(capture)

    def check_capture(self, capture):
        samples, rate = wav_samples(capture)
        self.assertEqual(rate, audio.RATE)
        heard = without_the_file_outputs_gaps(audio.segments(samples))
        wanted = audio.expected(schedule.tones())
        check_performance(self, heard, wanted)

    def test_output_paused_on_the_terminal_holds_no_note(self):
        # Answered from a file, Wine's console leaves the terminal's settings
        # as they are, Ctrl-S among them: the terminal takes nothing until
        # Ctrl-Q, and the console's writes wait for it. They hold the
        # picture, not the song: every tone as long as its note.
        home, capture = self.sound_home("show.wav")
        answers = os.path.join(home, "answers.txt")
        with open(answers, "wb") as f:
            f.write(b"y\r\n")
        with open(answers, "rb") as f:
            t = WineTerminal(sound_home=home, stdin=f, stderr="file")
        self.addCleanup(t.close)
        t.wait_for_text("Dashing through the snow", WINE_START_SECONDS)
        time.sleep(1.5)  # into the verse's notes
        t.send(CTRL_S)
        time.sleep(2)
        t.send(CTRL_Q)
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
        self.assertEqual(t.stderr_text(), "")
        self.check_capture(capture)

    def test_the_window_closed_mid_note_fades_the_tone_and_ends_with_255(self):
        # The console's close event, as Windows sends it when the window is
        # closed (Wine's own console window ends its programs without one):
        # the show is cut short, not finished. The tone fades out and the
        # device is closed before the end, as at any other end.
        home, capture = self.sound_home("show.wav")
        t = TypistTerminal("close", sound_home=home, stderr="file")
        self.addCleanup(t.close)
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        t.send(b"y" + ENTER)
        t.wait_for_text("Dashing through the snow", 5)
        time.sleep(1.2)  # into the verse's fifth note
        t.act()
        self.assertEqual(t.wait_for_exit(15), 255)
        # At once: the fade and the device's close take a fifth of a second
        # at most.
        self.assertLess(t.typist_result()["ran_ms"], 1500)
        # ALSA's file output completes the file's header when the device is
        # closed; a process ended under it leaves the header empty.
        with open(capture, "rb") as f:
            data = f.read()
        samples, rate = wav_samples(capture)
        self.assertEqual(len(samples), (len(data) - 44) // 2, "the sound device was left open")
        # The last tone faded out, then silence: not cut at full strength.
        last = max(i for i in range(len(samples)) if samples[i] != 0.0)
        tone_peak = max(abs(x) for x in samples[last - 960:last - 480])
        self.assertGreater(tone_peak, 0.1, "a tone sounded until the close")
        self.assertLess(max(abs(x) for x in samples[last - 48:last + 1]), tone_peak / 2, "the tone's end")
        self.assertGreater(len(samples) - last, rate // 500, "silence after it")

    def test_a_silent_show_never_asks_for_the_device(self):
        # On a machine without a sound card, Wine's sound driver talks of it
        # on the terminal once a device is asked for. Answered "n", none is.
        home = tempfile.mkdtemp(prefix="frostwhim-wine-sound-")
        self.addCleanup(shutil.rmtree, home, True)
        no_sound_card_home(home)
        t = WineTerminal(sound_home=home)  # its standard error the terminal
        self.addCleanup(t.close)
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        t.send(b"n" + ENTER)
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
        self.assertEqual(t.bytes_received().count(b"ALSA lib"), 0, "the sound driver's lines on the terminal")
        self.assertEqual([r for r in t.text_rows() if r], [])


if __name__ == "__main__":
    unittest.main()
