"""What a user types into the console window while the show runs, put into
the console's input as the window would put it (console_typist.exe, as the
shell the show was started from): Wine's console on a terminal takes the
terminal's keys only when standard input is that terminal, and no byte
stands for Ctrl-Break."""

import os
import unittest

import wine
from terminal import ENTER, PROMPT, SHOW_SECONDS
from winterm import WINE_START_SECONDS, TypistTerminal

# Console input modes, as Windows numbers them.
LINE_INPUT = 0x0002   # a console pauses its output at Ctrl-S in this mode
QUICK_EDIT = 0x0040   # a click starts a selection, which holds every write
EXTENDED_FLAGS = 0x0080


def answers_file(test, content):
    path = os.path.join(wine.BUILD, "answers-%d.txt" % os.getpid())
    with open(path, "wb") as f:
        f.write(content)
    test.addCleanup(os.remove, path)
    return open(path, "rb")


class TypedDuringTheShowTest(unittest.TestCase):
    def test_keys_typed_while_the_answer_came_from_a_file_never_reach_the_shell(self):
        # The answer from a file; the user types in the window all the same.
        with answers_file(self, b"n\r\n") as answers:
            t = TypistTerminal("keys", stdin=answers, stderr="file")
        self.addCleanup(t.close)
        t.wait_for_text("Dashing through the snow", WINE_START_SECONDS)
        t.act()
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
        modes = t.typist_result()
        self.assertEqual(modes["left"], 0, "input events left for the shell")
        # During the show the window neither selects at a click nor pauses
        # at Ctrl-S; after it, the user's own mode is back.
        self.assertEqual(modes["during"] & (LINE_INPUT | QUICK_EDIT | EXTENDED_FLAGS), EXTENDED_FLAGS)
        self.assertEqual(modes["after"], modes["before"])
        self.assertEqual(t.stderr_text(), "")


def break_at_the_prompt(test, t):
    t.wait_for_text(PROMPT, WINE_START_SECONDS)


def break_mid_song(test, t):
    t.wait_for_text(PROMPT, WINE_START_SECONDS)
    t.send(b"n" + ENTER)
    t.wait_for_text("Dashing through the snow", 5)


def break_mid_song_answered_from_a_file(test, t):
    t.wait_for_text("Dashing through the snow", WINE_START_SECONDS)


class CtrlBreakKeyTest(unittest.TestCase):
    """Ctrl-Break as the key event a console window may make of it, rather
    than as the console's break event: the break all the same."""

    def check_break(self, reach, answers=None):
        if answers is None:
            t = TypistTerminal("break", stderr="file")
        else:
            with answers_file(self, answers) as f:
                t = TypistTerminal("break", stdin=f, stderr="file")
        self.addCleanup(t.close)
        reach(self, t)
        t.act()
        # Seen at the next key read or text: at once at the prompt, after
        # the note that sounds in the song. A show that missed it would end
        # normally, 0.
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 255)
        self.assertEqual(t.text_rows()[0], "^C")
        self.assertEqual(t.typist_result()["left"], 0)


# Where the break comes: (how the show is reached, the answers' file or None).
BREAK_CASES = {
    "at_the_prompt": (break_at_the_prompt, None),
    "mid_song": (break_mid_song, None),
    "mid_song_answered_from_a_file": (break_mid_song_answered_from_a_file, b"n\r\n"),
}
for _name, (_reach, _answers) in BREAK_CASES.items():
    setattr(CtrlBreakKeyTest, "test_" + _name,
            lambda self, reach=_reach, answers=_answers: self.check_break(reach, answers))


if __name__ == "__main__":
    unittest.main()
