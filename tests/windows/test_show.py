"""The Windows edition under Wine in a pseudo-terminal: what a user sees of
the characters and the cursor, and how every run ends. (Wine's console
translates some colour pairs wrongly on the way to the terminal; the
colours are judged from its own buffer, in test_screens.py. The answer's
editing is in test_prompt.py, the same cases as the terminal edition's.)"""

import os
import re
import subprocess
import time
import unittest

import wine
from goldens import ANSWER_COLUMN, CREDIT, PROMPT_ROW, TITLE_ROWS
from terminal import CTRL_C, ENTER, PROMPT, SHOW_SECONDS, load_golden, row_text
from winterm import WINE_START_SECONDS, WineTerminal, read_screens


def character_differences(rows, golden, variants=()):
    problems = []
    for r, want in enumerate(golden["characters"][:len(rows)]):
        got = rows[r][:len(want)].ljust(len(want))
        if got not in [want] + [want.replace(old, new) for old, new in variants]:
            problems.append("row %d\n want |%s|\n  got |%s|" % (r + 1, want, got))
    return problems


class ShowTest(unittest.TestCase):
    def start(self, **kwargs):
        t = WineTerminal(**kwargs)
        self.addCleanup(t.close)
        return t

    def expect_cleared(self, t):
        # The user's own buffer is back, as it was: blank here.
        rows = t.text_rows()
        self.assertEqual([r for r in rows if r], [])
        self.assertEqual(t.cursor(), (1, 1))

    def check_title_scenes_and_normal_end(self, rows):
        t = self.start(stderr="file", rows=rows)
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        self.assertEqual(t.text_rows()[:PROMPT_ROW], TITLE_ROWS + [PROMPT.rstrip()])
        t.wait_for_cursor((ANSWER_COLUMN, PROMPT_ROW))
        t.send(b"n" + ENTER)
        t.wait_for(lambda r: "▓▓" in r[22], 10, "the verse scene")
        self.assertEqual(character_differences(t.text_rows(), load_golden("verse_scene.txt")), [])
        t.wait_for(lambda r: "Merry Christmas!!" in r[4] and "open sleigh!" in r[18], 25, "the chorus scene")
        self.assertEqual(character_differences(t.text_rows(), load_golden("chorus_scene.txt"),
                                               (("fun is is", "fun it is"),)), [])
        t.wait_for_text(CREDIT, 25)
        self.assertEqual(t.text_rows()[20].index(CREDIT), 45)
        self.assertIn("fun it is to", t.text_rows()[18])
        self.assertEqual(t.wait_for_exit(15), 0)
        self.expect_cleared(t)
        self.assertEqual(t.stderr_text(), "")
        # The window's title, as Wine's console sends it to the terminal:
        # "Frostwhim" for the show, then the user's own again (none here).
        self.assertEqual(re.findall(rb"\x1b\]0;([^\x07]*)\x07", t.bytes_received()), [b"Frostwhim", b""])

    def test_title_scenes_and_normal_end(self):
        self.check_title_scenes_and_normal_end(25)

    def test_in_a_terminal_of_24_rows_every_picture_whole(self):
        # The console's window cannot show row 25 there; the pictures fit
        # in 24 rows, and nothing below the window may scroll them.
        self.check_title_scenes_and_normal_end(24)

    def test_started_from_cmd_its_screen_comes_back(self):
        # cmd has written to its screen before; the show has one of its own,
        # and at the end cmd's is there again as it was.
        t = self.start(argv=[wine.WINE, "cmd", "/c", "echo Before the show&& " + wine.windows_path(wine.PROGRAM)])
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        self.assertNotIn("Before the show", t.text_rows())
        t.send(b"n" + ENTER)
        t.wait_for_text("Dashing through the snow", 5)
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
        self.assertEqual(t.text_rows()[:2], ["Before the show", ""])
        self.assertEqual(t.cursor(), (1, 2))

    def test_started_without_any_terminal_it_makes_a_console(self):
        # Detached, no terminal for any standard handle: Wine gives the
        # program a console that it cannot reach, and a console of its own
        # comes only once that is let go. The test build's record of the
        # console's buffer shows the show in it.
        dump = os.path.join(wine.BUILD, "detached-%d.txt" % os.getpid())
        err = dump + ".err"
        self.addCleanup(lambda: [os.remove(p) for p in (dump, err) if os.path.exists(p)])
        env = wine.environment(extra={"FROSTWHIM_SCREEN_DUMP": wine.windows_path(dump)})
        with open(err, "wb") as stderr:
            run = subprocess.run([wine.WINE, wine.SCREENS_PROGRAM], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=stderr, env=env, start_new_session=True,
                                 timeout=SHOW_SECONDS + 30)
        with open(err, "rb") as f:
            self.assertEqual(f.read(), b"")
        self.assertEqual(run.returncode, 0)
        records = read_screens(dump)
        self.assertTrue(any("Dashing through the snow" in row_text(cells, 5)
                            for moment, _, cells in records if moment == "pause"))
        _, cursor, cells = [r for r in records if r[0] == "end"][0]
        self.assertEqual({(c.char, c.fg, c.bg) for row in cells for c in row}, {(" ", 15, 0)})


# Ctrl-C runs the test build, whose buffer at the end shows where "^C" went.
def answer_and_break_at_prompt(test, t):
    t.wait_for_text(PROMPT, WINE_START_SECONDS)
    t.send(b"ye")
    t.wait_for_text(PROMPT + "ye")
    return time.monotonic()


def answer_and_break_mid_note(test, t):
    t.wait_for_text(PROMPT, WINE_START_SECONDS)
    t.send(b"n" + ENTER)
    t.wait_for_text("Dashing through the snow", 5)
    time.sleep(1.5)  # a few syllables into the verse
    return time.monotonic()


class EndingTest(unittest.TestCase):
    def check_break(self, act):
        dump = os.path.join(wine.BUILD, "break-%d.txt" % os.getpid())
        self.addCleanup(lambda: os.path.exists(dump) and os.remove(dump))
        t = WineTerminal(program=wine.SCREENS_PROGRAM, env={"FROSTWHIM_SCREEN_DUMP": wine.windows_path(dump)})
        self.addCleanup(t.close)
        act(self, t)
        sent = time.monotonic()
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(10), 255)
        # At the next text or key read: at once at the prompt, after the
        # note that sounds (the longest is 1.1 s) in the song.
        self.assertLess(time.monotonic() - sent, 2.0)
        records = read_screens(dump)
        moment, cursor, cells = [r for r in records if r[0] == "end"][0]
        # The user's buffer gets "^C" and a line end, as after any Ctrl-C.
        self.assertEqual(t.text_rows()[0], "^C")
        self.assertEqual(t.cursor(), (1, 2))
        return cursor, cells

    def test_ctrl_c_at_the_prompt(self):
        cursor, cells = self.check_break(answer_and_break_at_prompt)
        self.assertEqual(row_text(cells, PROMPT_ROW), PROMPT + "ye^C")
        self.assertEqual(cursor, (1, PROMPT_ROW + 1))
        self.assertEqual({(c.fg, c.bg) for c in cells[PROMPT_ROW - 1][:len(PROMPT) + 4]}, {(7, 0)})

    def test_ctrl_c_mid_note(self):
        cursor, cells = self.check_break(answer_and_break_mid_note)
        # "^C" where the lyric cursor stood on the board, in white.
        at = row_text(cells, cursor[1] - 1).rfind("^C")
        self.assertGreater(at, 0)
        self.assertEqual([(c.char, c.fg) for c in cells[cursor[1] - 2][at:at + 2]], [("^", 15), ("C", 15)])
        self.assertEqual(cursor[0], 1)

    def test_ctrl_c_while_the_answer_comes_from_a_pipe(self):
        # A pipe that stays open and sends nothing: the read of the answer
        # waits for good, and the break must end it.
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, write_end)
        t = WineTerminal(stdin=read_end)
        os.close(read_end)
        self.addCleanup(t.close)
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        time.sleep(0.3)  # into the read
        sent = time.monotonic()
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(10), 255)
        self.assertLess(time.monotonic() - sent, 2.0)

    def check_answers_from_a_file(self, content, stderr):
        path = os.path.join(wine.BUILD, "answers-%d.txt" % os.getpid())
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        with open(path, "wb") as f:
            f.write(content)
        with open(path, "rb") as answers:
            t = WineTerminal(stdin=answers, stderr="file")
            self.addCleanup(t.close)
            t.wait_for_text("Dashing through the snow", WINE_START_SECONDS)
            self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
        self.assertEqual(t.stderr_text(), stderr)

    def test_input_at_end_of_file(self):
        # No keys at all: the answer line ends at once, empty, and so does
        # the one more that an empty answer asks for; the show runs silent.
        self.check_answers_from_a_file(b"", "")

    def test_answer_from_a_file(self):
        # "y", with no sound device: the tones were asked for.
        self.check_answers_from_a_file(b"y\r\n", "frostwhim: played without sound: no sound device\r\n")


if __name__ == "__main__":
    unittest.main()
