"""The built program in a real terminal emulator: what a user sees. (The
answer's editing is in test_prompt.py, the same cases as the Windows
edition's.)"""

import os
import signal
import time
import unittest

from goldens import ANSWER_COLUMN, CREDIT, CREDIT_FIELD, PROMPT_ROW, TITLE_ROWS
from terminal import (CTRL_C, ENTER, PROMPT, SHOW_SECONDS, Terminal, differences, load_golden, marks_left,
                      row_text)


class ShowTest(unittest.TestCase):
    def setUp(self):
        self.terminal = None

    def tearDown(self):
        if self.terminal:
            self.terminal.close()

    def start(self, **kwargs):
        self.terminal = Terminal(**kwargs)
        return self.terminal

    def expect_clean_end(self, terminal, code=0):
        self.assertEqual(terminal.wait_for_exit(SHOW_SECONDS + 15), code)
        self.assertEqual(terminal.stty(), terminal.stty_before, "terminal settings changed")

    def expect_cleared_screen(self, terminal):
        # Cleared in the terminal's own colours, not painted black: a light
        # theme gets its background back.
        self.assertEqual(marks_left(terminal.screen()), [])
        self.assertEqual(terminal.cursor(), (1, 1))

    def check_scenes(self, term):
        t = self.start(term=term)
        t.wait_for_text(PROMPT)
        self.assertEqual(t.text_rows()[:PROMPT_ROW], TITLE_ROWS + [PROMPT.rstrip()])
        self.assertEqual(t.cursor(), (ANSWER_COLUMN, PROMPT_ROW))
        self.assertEqual(t.screen()[0][0].fg, 7)
        t.send(b"n" + ENTER)
        rows = t.wait_for(lambda r: "▓▓" in r[22], 10, "the verse scene")
        self.assertEqual(differences(rows, load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        # The board's last line is the last thing the chorus scene draws.
        rows = t.wait_for(lambda r: "Merry Christmas!!" in r[4] and "open sleigh!" in r[18], 25,
                          "the chorus scene")
        self.assertEqual(differences(rows, load_golden("chorus_scene.txt"), lyric_rows=(16, 17, 18, 19),
                                     lyric_variants=(("fun is is", "fun it is"),)), [])
        # When the credit is up, every letter of the board is white.
        rows = t.wait_for_text(CREDIT, 25)
        self.assertEqual(row_text(rows, 21).index(CREDIT), 12 + CREDIT_FIELD - len(CREDIT))
        self.assertEqual([(r, c) for r in range(16, 20) for c in range(13, 68)
                          if rows[r - 1][c - 1].char != " " and rows[r - 1][c - 1].fg != 15], [])
        self.assertIn("fun it is to", row_text(rows, 19))
        self.expect_clean_end(t)
        self.expect_cleared_screen(t)

    def test_scenes_on_a_256_colour_terminal(self):
        self.check_scenes("xterm-256color")

    def test_scenes_on_a_16_colour_terminal(self):
        self.check_scenes("xterm-16color")

    def test_scenes_on_a_direct_colour_terminal(self):
        self.check_scenes("xterm-direct")

    def test_sigint_sent_by_kill_is_ctrl_c(self):
        t = self.start()
        t.wait_for_text(PROMPT)
        os.kill(t.pid, signal.SIGINT)
        self.assertEqual(t.wait_for_exit(5), 255)
        self.assertEqual(t.text_rows()[PROMPT_ROW - 1], PROMPT + "^C")
        self.assertEqual(t.stty(), t.stty_before)

    def test_ctrl_c_at_the_prompt(self):
        # The picture the break leaves is drawn again on the main screen, in
        # each palette's own colour numbers.
        for term in ("xterm-256color", "xterm-direct"):
            with self.subTest(term=term):
                t = self.start(term=term)
                t.wait_for_text(PROMPT)
                t.send(b"ye")
                t.wait_for_text(PROMPT + "ye")
                started = time.monotonic()
                t.send(CTRL_C)
                self.assertEqual(t.wait_for_exit(5), 255)
                self.assertLess(time.monotonic() - started, 1.0)
                rows = t.text_rows()
                self.assertEqual(rows[:PROMPT_ROW - 1], TITLE_ROWS)
                self.assertEqual(rows[PROMPT_ROW - 1], PROMPT + "ye^C")
                self.assertEqual(rows[PROMPT_ROW], "")
                self.assertEqual(t.cursor(), (1, PROMPT_ROW + 1))
                # It stays in the show's colours, black behind it.
                cells = t.screen()
                self.assertEqual({(c.fg, c.bg) for c in cells[PROMPT_ROW - 1][:len(PROMPT + "ye^C")]}, {(7, 0)})
                self.assertEqual({c.bg for row in cells[PROMPT_ROW:] for c in row}, {0})
                self.assertEqual(t.stty(), t.stty_before)
                t.close()

if __name__ == "__main__":
    unittest.main()
