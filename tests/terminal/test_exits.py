"""Every way out of the show leaves the terminal whole and the speaker quiet."""

import os
import signal
import time
import unittest

import audio
from process import process_state
from terminal import (CTRL_C, CTRL_Z, PROGRAM, ShowClock, Terminal, differences, last_sgr_resets, load_golden,
                      marks_left)

# Moments in the verse, in seconds after its picture appears.
DURING_THE_THE_NOTE = 0.95      # " the~" sounds from 0.825 to 1.100, then " snow, ~"
DURING_A_REST = 4.12            # the rest from 3.851 to 4.401, then "Over~"
NEXT_OUTPUT_AFTER_THE_NOTE = 1.100
NEXT_OUTPUT_AFTER_THE_REST = 4.401
MID_NOTE = 1.3                  # " snow, ~" from 1.100 to 1.650


class ExitsTest(ShowClock, unittest.TestCase):
    def setUp(self):
        self.terminal = None

    def tearDown(self):
        if self.terminal:
            self.terminal.close()

    def start_show(self, answer=b"y", **kwargs):
        env = kwargs.pop("env", {})
        self.audio = os.path.join(os.environ.get("TMPDIR", "/tmp"), "frostwhim-%d.raw" % os.getpid())
        env.update({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.audio})
        return self.reach_verse(Terminal(env=env, **kwargs), answer)

    def expect_restored(self, t):
        self.assertEqual(t.stty(), t.stty_before, "terminal settings")
        self.assertTrue(last_sgr_resets(t.bytes_received()), "colours and cursor")

    def expect_silent_end(self):
        samples = audio.samples(self.audio)
        os.remove(self.audio)
        self.assertGreater(len(samples), 0)
        self.assertEqual(max(abs(s) for s in samples[-240:]), 0.0, "a tone was still sounding")

    def check_normal_end(self, answer):
        t = self.start_show(answer)
        self.assertEqual(t.wait_for_exit(50), 0)
        self.expect_restored(t)
        self.assertEqual(marks_left(t.screen()), [])
        self.assertEqual(t.cursor(), (1, 1))
        if answer == b"y":
            self.expect_silent_end()
        else:
            self.assertFalse(os.path.exists(self.audio), "a silent show opened the sound device")

    def test_ctrl_c_during_a_note_ends_at_the_next_text(self):
        t = self.start_show()
        self.at_verse(DURING_THE_THE_NOTE)
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(5), 255)
        ended = time.monotonic() - t.started - self.verse_at
        self.assertGreater(ended, NEXT_OUTPUT_AFTER_THE_NOTE - 0.05)
        rows = t.text_rows()
        # " " of " snow, " was written at column 39 of row 5, then "^C".
        self.assertEqual(rows[4][18:41], "│Dashing through the ^C")
        self.assertEqual(t.cursor(), (1, 6))
        self.assertNotIn("FROSTWHIM", "\n".join(rows))
        self.expect_restored(t)
        self.expect_silent_end()

    def test_ctrl_c_during_a_rest_ends_at_the_next_text(self):
        t = self.start_show()
        self.at_verse(DURING_A_REST)
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(5), 255)
        ended = time.monotonic() - t.started - self.verse_at
        self.assertGreater(ended, NEXT_OUTPUT_AFTER_THE_REST - 0.05)
        rows = t.screen()
        self.assertEqual("".join(c.char for c in rows[5][18:22]), "│O^C")
        self.assertEqual(rows[5][19].fg, 15)  # "O" lit before the break
        self.expect_restored(t)
        self.expect_silent_end()

    def test_termination_signals_mid_note(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                t = self.start_show()
                self.at_verse(MID_NOTE)
                os.kill(t.pid, sig)
                self.assertEqual(t.wait_for_exit(3), -sig)
                self.expect_restored(t)
                self.expect_silent_end()
                t.close()

    def test_signals_ignored_at_start_stay_ignored(self):
        # Under nohup a hang-up must not end the show; a job started with
        # SIGINT ignored is not ended by SIGINT. Anything else still ends it.
        for sig, trap in ((signal.SIGHUP, "HUP"), (signal.SIGINT, "INT")):
            with self.subTest(signal=sig.name):
                t = self.start_show(b"n", argv=["sh", "-c", 'trap "" %s; exec "$0"' % trap, PROGRAM])
                self.at_verse(MID_NOTE)
                os.kill(t.pid, sig)
                self.at_verse(MID_NOTE + 1.0)  # two syllables on
                self.assertIsNone(t.process.poll())
                self.assertNotIn(process_state(t.pid), ("Z", "X", None))
                os.kill(t.pid, signal.SIGTERM)
                self.assertEqual(t.wait_for_exit(3), -signal.SIGTERM)
                self.expect_restored(t)
                t.close()

    def test_a_second_signal_while_restoring(self):
        t = self.start_show()
        self.at_verse(MID_NOTE)
        os.kill(t.pid, signal.SIGTERM)
        os.kill(t.pid, signal.SIGINT)
        os.kill(t.pid, signal.SIGTERM)
        self.assertEqual(t.wait_for_exit(3), -signal.SIGTERM)
        self.expect_restored(t)

    def test_crash_restores_the_terminal_first(self):
        for sig in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal=sig.name):
                t = self.start_show(b"n")
                self.at_verse(MID_NOTE)
                os.kill(t.pid, sig)
                self.assertEqual(t.wait_for_exit(3), -sig)
                self.assertEqual(t.stty(), t.stty_before)
                self.assertTrue(last_sgr_resets(t.bytes_received()))
                t.close()

    def test_crash_passes_on_what_was_said_on_stderr(self):
        # ALSA's complaints were kept off the picture; after a crash they may
        # explain it, so they come out once the terminal is restored.
        self.terminal = t = Terminal(env={"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": "/nonexistent"})
        self.reach_verse(t, b"y")
        self.at_verse(MID_NOTE)
        self.assertNotIn("ALSA", "\n".join(t.text_rows()))
        os.kill(t.pid, signal.SIGSEGV)
        self.assertEqual(t.wait_for_exit(3), -signal.SIGSEGV)
        self.assertTrue(any("ALSA lib" in row for row in t.text_rows()))

    def test_suspend_and_continue(self):
        t = self.start_show()
        self.at_verse(MID_NOTE)
        t.send(CTRL_Z)
        deadline = time.monotonic() + 3
        while process_state(t.pid) != "T":
            self.assertLess(time.monotonic(), deadline, "not stopped")
            time.sleep(0.02)
        self.assertEqual(t.stty(), t.stty_before, "the shell gets its terminal back while stopped")
        time.sleep(0.5)
        received = len(t.bytes_received())
        os.kill(t.pid, signal.SIGCONT)
        # The whole picture comes back at once, as the shell may have written over it.
        rows = t.wait_for(lambda r: "▓▓" in r[22] and "Dashing" in r[4], 3, "the redrawn verse")
        self.assertGreater(len(t.bytes_received()) - received, 1000)
        self.assertEqual(differences(rows, load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        self.assertEqual(t.wait_for_exit(50), 0)
        self.expect_restored(t)


# The normal end with each answer: each is a whole show, so each is a test of
# its own, which CTest runs beside the other.
NORMAL_ENDS = {"with_sounds": b"y", "without_sounds": b"n"}
for _name, _answer in NORMAL_ENDS.items():
    setattr(ExitsTest, "test_normal_end_" + _name, lambda self, answer=_answer: self.check_normal_end(answer))

if __name__ == "__main__":
    unittest.main()
