"""The whole performance through the real sound path, SDL's disk driver:
every pitch in its place, every rest silent."""

import os
import time
import unittest

import audio
import schedule
from process import library_names
from terminal import ENTER, PROMPT, SHOW_SECONDS, Terminal


class SoundTest(unittest.TestCase):
    def test_full_performance_pitches_and_silent_rests(self):
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "frostwhim-show-%d.raw" % os.getpid())
        t = Terminal(env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path})
        self.addCleanup(t.close)
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        t.wait_for_text(PROMPT)
        t.send(b"y" + ENTER)
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)

        heard = audio.segments(audio.samples(path))
        wanted = audio.expected(schedule.tones())
        audio.check_performance(self, heard, wanted)

    def test_the_sound_library_is_loaded_only_for_sounds(self):
        # Linked in, SDL brought some fifty libraries (display, sound server,
        # message bus) into every run and opened the device at the title; a
        # silent show needs none of it, nor a thread that wakes every buffer
        # (its threads: the show's, and the watch that ends a stalled write).
        silent_run = {"ld-linux-x86-64", "libc", "libm", "libstdc++", "libgcc_s", "libncursesw", "libtinfo"}
        for answer, sounds in ((b"n", False), (b"y", True)):
            with self.subTest(answer=answer):
                t = Terminal()
                self.addCleanup(t.close)
                t.wait_for_text(PROMPT)
                self.assertEqual(library_names(t.pid), silent_run)
                self.assertEqual(len(os.listdir("/proc/%d/task" % t.pid)), 2)
                t.send(answer + ENTER)
                t.wait_for_text("Dash")  # the verse has begun
                deadline = time.monotonic() + (2 if sounds else 0.5)
                while time.monotonic() < deadline and not (sounds and "libSDL2-2.0" in library_names(t.pid)):
                    time.sleep(0.01)
                self.assertEqual("libSDL2-2.0" in library_names(t.pid), sounds)
                self.assertEqual(len(os.listdir("/proc/%d/task" % t.pid)) > 2, sounds)
                if not sounds:
                    self.assertEqual(library_names(t.pid), silent_run)


if __name__ == "__main__":
    unittest.main()
