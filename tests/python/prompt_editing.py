"""The answer typed at the prompt, one table for every terminal the show is
tested on: the program in a pseudo-terminal (tests/terminal/test_prompt.py)
and the Windows edition under Wine (tests/windows/test_prompt.py). A case is
its keys, sent a chunk at a time, each with the answer as the prompt line
shows it after them; then Enter, and whether that answer asked for sounds.
Each terminal runs a case with run_case and adds its own checks of the end."""

import time
from typing import NamedTuple

from goldens import PROMPT_ROW, TITLE_TEXTS
from terminal import BACKSPACE, CTRL_H, ENTER, ESC, F1, F5, HOME, LEFT, PROMPT, SHOW_SECONDS

# A chunk's keys are all read before the next chunk comes; and Wine's
# console takes an Esc and a key that follows it at once as Alt with the key.
PAUSE_AFTER_A_CHUNK_S = 0.2
ARROWS_AND_EDITING_KEYS = LEFT + b"\x1b[C\x1b[A\x1b[B" + F1 + F5 + HOME + b"\x1b[F\x1b[1~\x1b[4~\x1b[2~\x1b[3~"
SAID_WITHOUT_SOUND = "frostwhim: played without sound: "


class Case(NamedTuple):
    steps: tuple             # (keys, the answer shown after them), in the order typed
    sounds: bool = False     # the answer asks for sounds
    at_title: bool = False   # the first keys come while the title stands, before the prompt
    under_wine: bool = True  # False: keys that Wine's console does not pass on as they are


CASES = {
    "editing": Case(((b"nope", "nope"), (BACKSPACE, "nop"), (CTRL_H, "no"), (ESC, ""),
                     (LEFT + F1 + HOME, ""), (b"no", "no"))),
    # Held until the prompt reads them: not echoed while the title stands.
    "typed_during_the_title": Case(((b"ye", "ye"),), sounds=True, at_title=True),
    # The line holds 126 characters, over two rows; the rest is dropped.
    "answer_of_5000_characters": Case(((b"y" * 5000, "y" * 126),), sounds=True),
    "arrow_function_home_end_keys": Case(((ARROWS_AND_EDITING_KEYS, ""), (b"n", "n"),
                                          (ARROWS_AND_EDITING_KEYS, "n"))),
    "bare_esc": Case(((b"abc", "abc"), (ESC, ""), (b"n", "n"))),
    "backspace_past_the_start": Case(((BACKSPACE * 3, ""), (b"n", "n"), (BACKSPACE * 3, ""), (b"n", "n"))),
    "utf8_letters": Case((("éñ".encode(), "éñ"),)),
    "characters_the_code_page_lacks": Case((("🎄€n".encode(), "n"),)),
    "invalid_utf8": Case(((b"\xff\xfe\xc3(n\xe2\x82", "(n"),)),
    "nul_and_control_bytes": Case(((b"\x00\x01\x07\x0bn", "n"),)),
    "ctrl_d": Case(((b"\x04n\x04", "n"),)),
    # Sequences a terminal writes, never a key: Wine's console reads one it
    # does not know as Alt with its first character, and types the rest.
    "sequences_no_key_sends": Case(((b"\x1b[31m\x1b[2Jn\x1b[0m", "n"),), under_wine=False),
    # What a terminal sends unasked, with reporting left on by an earlier
    # program: a click and its release (X10), a focus change, a paste's
    # marks, late answers to another program's questions.
    "reports_a_terminal_sends": Case(((b"y\x1b[M !!\x1b[M#!!", "y"),
                                      (b"\x1b[O\x1b[I\x1b[200~es\x1b[201~", "yes"),
                                      (b"\x1b[12;40R\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\", "yes")),
                                     sounds=True, under_wine=False),
}


def rows_and_cursor(answer, columns=80):
    """The prompt row and the next, as the answer leaves them, wrapped at the
    window's edge, and the cursor after the answer, (column, row) from 1."""
    line = PROMPT + answer
    cursor = (len(line) % columns + 1, PROMPT_ROW + len(line) // columns)
    return [line[:columns].rstrip(), line[columns:].rstrip()], cursor


def type_answer(test, t, case, start_timeout_s):
    """Types the case's keys on terminal `t`, checking the prompt rows and the
    cursor after each chunk."""
    t.wait_for_text(TITLE_TEXTS[0] if case.at_title else PROMPT, start_timeout_s)
    for i, (keys, answer) in enumerate(case.steps):
        t.send(keys)
        time.sleep(PAUSE_AFTER_A_CHUNK_S)
        if case.at_title and i == 0:
            test.assertNotIn(answer, "\n".join(t.text_rows()), "echoed before the prompt read it")
        rows, cursor = rows_and_cursor(answer)
        t.wait_for(lambda r: r[PROMPT_ROW - 1:PROMPT_ROW + 1] == rows, 10, "the answer %r" % answer)
        # Wine's console moves the cursor in a write after the text's.
        t.wait_for_cursor(cursor)
    if case.at_title:
        # The title stood its full second before the prompt.
        test.assertGreaterEqual(t.time_of(PROMPT.rstrip().encode()) - t.time_of(TITLE_TEXTS[-1].encode()), 0.99)


def run_case(test, t, case, start_timeout_s):
    """The case typed and answered on terminal `t` (its standard error a file),
    and the whole show to its end: exit 0, the screen blank, the cursor home,
    and one line on standard error where the answer asked for sounds that
    the test's terminal has no device for."""
    type_answer(test, t, case, start_timeout_s)
    t.send(ENTER)
    t.wait_for_text("Dashing through the snow", 10)
    test.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)
    test.assertEqual([r for r in t.text_rows() if r], [])
    test.assertEqual(t.cursor(), (1, 1))
    said = t.stderr_text()
    if case.sounds:
        test.assertTrue(said.startswith(SAID_WITHOUT_SOUND) and said.count("\n") == 1, said)
    else:
        test.assertEqual(said, "")
