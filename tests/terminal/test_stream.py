"""The show as a plain text stream where the screen cannot be drawn: a dumb
terminal, or standard output sent to a file or a pipe. Each case runs the
whole show for real: the text, its timing, the prompt where the user types,
the exit, and the sound when the answer is "y"."""

import os
import shutil
import tempfile
import time
import unittest

import audio
import schedule
from goldens import TITLE_ROWS
from terminal import BACKSPACE, CTRL_C, ENTER, GOLDEN, PROGRAM, PROMPT, Terminal

FIRST_LETTER_TO_CREDIT_S = 35.755

with open(os.path.join(GOLDEN, "show_stream.txt"), encoding="utf-8") as _f:
    STREAM = _f.read()  # answered "y"
TITLE = STREAM[:STREAM.index(PROMPT)]


def shell(script):
    """Runs the program through a shell line; $0 is the program, $1 the file."""
    return lambda path: ["bash", "-c", script, PROGRAM, path]


CASES = {
    # tee shows the stream on the terminal: there the prompt is seen once,
    # and the terminal ends up looking like the file.
    "piped_through_tee": dict(argv=shell('"$0" | tee "$1"; exit ${PIPESTATUS[0]}'),
                              terminal=STREAM.splitlines()),
    "output_to_a_file": dict(argv=shell('exec "$0" > "$1"'), terminal=[PROMPT + "y"]),
    # Standard error elsewhere too: the prompt goes to the input terminal.
    "output_and_errors_to_files": dict(argv=shell('exec "$0" > "$1" 2> /dev/null'), terminal=[PROMPT + "y"]),
    "answers_from_a_file_output_to_a_file": dict(argv=shell('exec "$0" < "$1.answers" > "$1"'),
                                                 answers=b"y\n", terminal=[]),
    # The terminal itself gets the stream, the answer echoed live, editing
    # included; once, although standard error is the same terminal.
    "dumb_terminal": dict(term="dumb", typed=[b"x", BACKSPACE, b"y" + ENTER], on_the_terminal=True),
}


class StreamTest(unittest.TestCase):
    def start(self, case, env):
        self.dir = tempfile.mkdtemp(prefix="frostwhim-stream-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.path = os.path.join(self.dir, "out.txt")
        if "answers" in case:
            with open(self.path + ".answers", "wb") as f:
                f.write(case["answers"])
        argv = case["argv"](self.path) if "argv" in case else None
        t = Terminal(term=case.get("term", "xterm-256color"), argv=argv, env=env)
        self.addCleanup(t.close)
        return t

    def run_case(self, case):
        sound = os.path.join(tempfile.gettempdir(), "frostwhim-stream-%d.raw" % os.getpid())
        self.addCleanup(lambda: os.path.exists(sound) and os.remove(sound))
        t = self.start(case, {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": sound})
        if "answers" not in case:
            t.wait_for_text(PROMPT.rstrip(), 10)
            for keys in case.get("typed", [b"y" + ENTER]):
                t.send(keys)
                time.sleep(0.1)
        self.assertEqual(t.wait_for_exit(55), 0)
        self.assertEqual(t.stty(), t.stty_before, "terminal settings")

        if case.get("on_the_terminal"):
            received = t.bytes_received().decode("utf-8")
            self.assertNotIn("\x1b", received)
            stream, _, rest = received.replace("\r\n", "\n").partition(STREAM[STREAM.index("Dashing"):])
            self.assertEqual(stream, TITLE + PROMPT + "x\b \by\n")
            self.assertEqual(rest, "frostwhim: the pictures could not be shown: "
                                   "the terminal cannot place the cursor (TERM=dumb)\n")
            first, credit = t.time_of(b"Dash"), t.time_of(b"FROSTWHIM")
            self.assertAlmostEqual(credit - first, FIRST_LETTER_TO_CREDIT_S, delta=0.1)
        else:
            with open(self.path, "rb") as f:
                written = f.read()
            self.assertNotIn(b"\x1b", written)
            self.assertEqual(written.decode("utf-8"), STREAM)
            rows = t.text_rows()
            self.assertEqual(rows[:len(case["terminal"])], case["terminal"])
            self.assertEqual([r for r in rows[len(case["terminal"]):] if r], [])

        audio.check_pitches(self, audio.segments(audio.samples(sound)), audio.expected(schedule.tones()))

    def test_ctrl_c_on_a_dumb_terminal(self):
        t = self.start({"term": "dumb"}, {})
        t.wait_for_text(PROMPT.rstrip(), 10)
        t.send(b"n" + ENTER)
        t.wait_for_text("Dashing through", 5)
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(5), 255)
        self.assertEqual(t.stty(), t.stty_before)
        received = t.bytes_received().decode("utf-8").replace("\r\n", "\n")
        self.assertNotIn("\x1b", received)
        lyrics = received[received.index("Dashing"):]
        self.assertRegex(lyrics, r"^Dashing through[a-z ,]*\^C\nfrostwhim: ")
        self.assertNotIn("FROSTWHIM", received)

    def test_library_chatter_stays_out_of_the_files(self):
        # A sound library that cannot find its configuration says so at
        # length on stderr: neither file may get a word of it, the errors'
        # file only the program's own line after the end.
        case = {"argv": shell('exec "$0" < "$1.answers" > "$1" 2> "$1.err"'), "answers": b"y\n"}
        t = self.start(case, {"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": "/nonexistent"})
        self.assertEqual(t.wait_for_exit(55), 0)
        with open(self.path, encoding="utf-8") as f:
            self.assertEqual(f.read(), STREAM)
        with open(self.path + ".err", encoding="utf-8") as f:
            said = f.read().splitlines()
        self.assertEqual(len(said), 1, said)
        self.assertTrue(said[0].startswith("frostwhim: played without sound: "), said)

    def test_ctrl_c_through_tee(self):
        # Ctrl-C ends tee too: the "^C" is shown on the terminal all the
        # same, and the show ends as a break, not by the pipe it lost.
        t = self.start({"argv": shell('("$0"; echo $? > "$1.status") | tee "$1"')}, {})
        t.wait_for_text(PROMPT.rstrip(), 10)
        t.send(b"n" + ENTER)
        t.wait_for_text("Dashing through", 5)
        t.send(CTRL_C)
        deadline = time.monotonic() + 5
        while not os.path.exists(self.path + ".status") and time.monotonic() < deadline:
            time.sleep(0.02)
        with open(self.path + ".status") as f:
            self.assertEqual(f.read().strip(), "255")
        rows = t.wait_for(lambda r: any(row.endswith("^C") for row in r), 3, "the ^C")
        self.assertEqual(t.stty(), t.stty_before)

    def test_a_full_disk_ends_the_show_with_an_error(self):
        # Nothing can be written: a failure, not a silent 37-second success.
        t = self.start({"argv": shell('exec "$0" < "$1.answers" > /dev/full'), "answers": b"n\n"}, {})
        self.assertEqual(t.wait_for_exit(10), 1)
        rows = [r for r in t.text_rows() if r]
        self.assertEqual(rows, ["frostwhim: the text could not be written: No space left on device"])
        self.assertEqual(t.stty(), t.stty_before)

    def test_closed_output_says_there_was_nothing_to_draw_on(self):
        # `frostwhim >&-`: the prompt on the terminal, then nothing anywhere;
        # the end says why, as where the pictures cannot be drawn.
        t = self.start({"argv": shell('exec "$0" >&-')}, {})
        t.wait_for_text(PROMPT.rstrip(), 10)
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(5), 255)
        self.assertEqual([r for r in t.text_rows() if r],
                         [PROMPT + "^C", "frostwhim: the pictures could not be shown: standard output is closed"])
        self.assertEqual(t.stty(), t.stty_before)

    def test_reader_gone_ends_quietly(self):
        # head takes the title's first three lines and goes: the program ends
        # at once by SIGPIPE, as a filter does, without asking anything.
        t = self.start({"argv": shell('"$0" | head -3; exit ${PIPESTATUS[0]}')}, {})
        started = time.monotonic()
        self.assertEqual(t.wait_for_exit(10), 128 + 13)
        self.assertLess(time.monotonic() - started, 3)
        self.assertEqual(t.stty(), t.stty_before)
        rows = t.text_rows()
        self.assertEqual([r for r in rows if r], [r for r in TITLE_ROWS[:3] if r])


for _name, _case in CASES.items():
    setattr(StreamTest, "test_" + _name, lambda self, case=_case: self.run_case(case))

if __name__ == "__main__":
    unittest.main()
