"""The built program in a real terminal emulator: what a user sees."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal import (BACKSPACE, CTRL_C, ENTER, ESC, F1, HOME, LEFT, Terminal,  # noqa: E402
                      differences, load_golden)

SHOW_SECONDS = 36.5  # the song and the closing pause after the answer


def row_text(rows, r):
    return "".join(c.char for c in rows[r - 1])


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
        rows = terminal.screen()
        self.assertEqual([c for row in rows for c in row if c.char != " " or c.bg != "default"], [])
        self.assertEqual(terminal.cursor(), (1, 1))

    def test_prompt_echo_editing_and_normal_end(self):
        t = self.start()
        t.wait_for_text("Do you want sounds? ")
        self.assertEqual(t.text_rows()[:9], ["Frostwhim", "", "Programmed by Orvanteel", "", "",
                                             "Merry Christmas!", "", "", "Do you want sounds?"])
        self.assertEqual(t.cursor(), (21, 9))
        self.assertEqual(t.screen()[0][0].fg, 7)
        t.send(b"nope")
        t.wait_for_text("sounds? nope")
        t.send(BACKSPACE)
        t.wait_for(lambda r: r[8] == "Do you want sounds? nop", 5, "backspace")
        self.assertEqual(t.cursor(), (24, 9))
        t.send(b"\x08")  # Ctrl-H too
        t.wait_for(lambda r: r[8] == "Do you want sounds? no", 5, "ctrl-h")
        t.send(ESC)
        t.wait_for(lambda r: r[8] == "Do you want sounds?", 5, "escape")
        self.assertEqual(t.cursor(), (21, 9))
        t.send(LEFT + F1 + HOME)
        t.send(b"no")
        t.wait_for_text("sounds? no")
        self.assertEqual(t.text_rows()[8], "Do you want sounds? no")
        t.send(ENTER)
        t.wait_for_text("Dashing through the snow")
        self.expect_clean_end(t)
        self.expect_cleared_screen(t)

    def check_scenes(self, term):
        t = self.start(term=term)
        t.wait_for_text("Do you want sounds? ")
        t.send(b"n" + ENTER)
        rows = t.wait_for(lambda r: "▓▓" in r[22], 10, "the verse scene")
        self.assertEqual(differences(rows, load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        # The board's last line is the last thing the chorus scene draws.
        rows = t.wait_for(lambda r: "Merry Christmas!!" in r[4] and "open sleigh!" in r[18], 25,
                          "the chorus scene")
        self.assertEqual(differences(rows, load_golden("chorus_scene.txt"), lyric_rows=(16, 17, 18, 19),
                                     lyric_variants=(("fun is is", "fun it is"),)), [])
        # When the credit is up, every letter of the board is white.
        rows = t.wait_for_text("FROSTWHIM by Orvanteel", 25)
        self.assertEqual(row_text(rows, 21).index("FROSTWHIM"), 45)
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

    def test_keys_typed_during_the_title_start_the_answer(self):
        t = self.start()
        t.wait_for_text("Frostwhim")
        t.send(b"ye")
        time.sleep(0.3)
        self.assertNotIn("ye", "\n".join(t.text_rows()))  # echoed only when read
        t.wait_for_text("sounds? ye")
        self.assertEqual(t.cursor(), (23, 9))
        # The title stood its full second before the prompt.
        self.assertGreaterEqual(t.time_of(b"sounds?") - t.time_of(b"Merry Christmas!"), 0.99)

    def test_sigint_sent_by_kill_is_ctrl_c(self):
        t = self.start()
        t.wait_for_text("Do you want sounds? ")
        os.kill(t.pid, signal.SIGINT)
        self.assertEqual(t.wait_for_exit(5), 255)
        self.assertEqual(t.text_rows()[8], "Do you want sounds? ^C")
        self.assertEqual(t.stty(), t.stty_before)

    def test_ctrl_c_at_the_prompt(self):
        # The picture the break leaves is drawn again on the main screen, in
        # each palette's own colour numbers.
        for term in ("xterm-256color", "xterm-direct"):
            with self.subTest(term=term):
                t = self.start(term=term)
                t.wait_for_text("Do you want sounds? ")
                t.send(b"ye")
                t.wait_for_text("sounds? ye")
                started = time.monotonic()
                t.send(CTRL_C)
                self.assertEqual(t.wait_for_exit(5), 255)
                self.assertLess(time.monotonic() - started, 1.0)
                rows = t.text_rows()
                self.assertEqual(rows[0], "Frostwhim")
                self.assertEqual(rows[8], "Do you want sounds? ye^C")
                self.assertEqual(rows[9], "")
                self.assertEqual(t.cursor(), (1, 10))
                # It stays in the show's colours, black behind it.
                cells = t.screen()
                self.assertEqual({(c.fg, c.bg) for c in cells[8][:24]}, {(7, 0)})
                self.assertEqual({c.bg for row in cells[9:] for c in row}, {0})
                self.assertEqual(t.stty(), t.stty_before)
                t.close()

if __name__ == "__main__":
    unittest.main()
