"""The whole performance through the real sound path, SDL's disk driver:
every pitch in its place, every rest silent."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio  # noqa: E402
import schedule  # noqa: E402
from terminal import ENTER, Terminal  # noqa: E402


class SoundTest(unittest.TestCase):
    def test_full_performance_pitches_and_silent_rests(self):
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "frostwhim-show-%d.raw" % os.getpid())
        t = Terminal(env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path})
        self.addCleanup(t.close)
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        t.wait_for_text("Do you want sounds? ")
        t.send(b"y" + ENTER)
        self.assertEqual(t.wait_for_exit(55), 0)

        heard = audio.segments(audio.samples(path))
        wanted = audio.expected(schedule.tones())
        self.assertEqual([x[0] for x in heard], [x[0] for x in wanted] + ["silence"])
        for got, want in zip(heard, wanted):
            if want[0] == "tone":
                self.assertAlmostEqual(got[3], audio.pc_pitch(want[3]), delta=want[3] * 0.01,
                                       msg="tone at %d ms" % want[1])
            # Lengths as a check that the right runs were paired; the
            # benchmark measures them properly.
            length_ms = (got[2] - got[1]) * 1000 / audio.RATE
            self.assertAlmostEqual(length_ms, want[2] - want[1], delta=0.1 * (want[2] - want[1]) + 15)

    def test_a_silent_show_lets_the_sound_device_go(self):
        # The sound card's thread wakes for every buffer, silence or not: a
        # show answered "no" must not keep it for 38 seconds.
        for answer, keeps_device in ((b"n", False), (b"y", True)):
            with self.subTest(answer=answer):
                t = Terminal()
                self.addCleanup(t.close)
                t.wait_for_text("Do you want sounds? ")
                task_dir = "/proc/%d/task" % t.pid
                deadline = time.monotonic() + 3
                while len(os.listdir(task_dir)) < 2 and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertGreater(len(os.listdir(task_dir)), 1, "the device opens while the title shows")
                t.send(answer + ENTER)
                t.wait_for_text("Dash")  # the verse has begun
                deadline = time.monotonic() + 1
                while len(os.listdir(task_dir)) > 1 and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertEqual(len(os.listdir(task_dir)) > 1, keeps_device)


if __name__ == "__main__":
    unittest.main()
