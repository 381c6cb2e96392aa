"""No input, environment or sound device breaks the show: each case ends with
exit 0, the terminal settings as they were, and nothing garbled on screen.
(The keys typed into the answer are in test_prompt.py, the same cases as the
Windows edition's.)"""

import os
import random
import subprocess
import time
import unittest

from goldens import CREDIT
from terminal import (ENTER, GOLDEN, LEFT, PROGRAM, PROMPT, SHOW_SECONDS, Terminal, differences,
                      last_sgr_resets, load_golden, marks_left, row_text)


def typed(*chunks, pause=0.15):
    """Sends the chunks one after another, as a person types them."""
    def act(t):
        for chunk in chunks:
            t.send(chunk)
            time.sleep(pause)
    return act


def verse_scene_shown(test, t, rows):
    """The verse picture, as much of it as the window holds."""
    golden = load_golden("verse_scene.txt")
    for layer in golden.values():
        layer[:] = [line[:t.columns] for line in layer[:t.rows]]
    # The picture is drawn a row at a time: wait for the last row the window
    # holds, not the first, before comparing.
    last = max(i for i, line in enumerate(golden["characters"]) if line.strip())
    want = golden["characters"][last].rstrip()
    rows = t.wait_for(lambda r: len(r) > last and r[last] == want, 10, "the verse scene")
    test.assertEqual(differences(rows, golden, lyric_rows=(5, 6, 7, 8)), [])


def verse_text_shown(test, t, rows):
    rows = t.wait_for(lambda r: "Dashing through the snow" in r[4], 10, "the verse")
    test.assertIn("Oh what fun it is to sing a sleighing song tonight!", row_text(rows, 8))


def prompt_was_shown(test, t):
    test.assertIsNotNone(t.time_of(PROMPT.encode()))
    cleared_at_the_end(test, t)


def blank_at_the_end(test, t):
    """Nothing at all reached the terminal."""
    test.assertEqual([r for r in t.text_rows() if r], [])


def cleared_at_the_end(test, t):
    """Blank in the terminal's own colours: no background left painted."""
    test.assertEqual(marks_left(t.screen()), [])


def only_line_at_the_end(text):
    """One line on the cleared screen, from the top (wrapped if it is long)."""
    def check(test, t):
        rows = t.text_rows()
        message = rows[:rows.index("")] if "" in rows else rows
        test.assertTrue(rows[0].startswith(text), rows[0])
        test.assertEqual("".join(message).count("frostwhim:"), 1)
        test.assertEqual([r for r in rows[len(message):] if r], [])
    return check


def only_the_prompt_at_the_end(test, t):
    """The answer was typed where the user sees it, the rest went elsewhere."""
    test.assertEqual([r for r in t.text_rows() if r], [PROMPT + "n"])


def the_stream_then_line(text):
    """The show as plain text, its credit last, then one line of our own."""
    def check(test, t):
        rows = [r for r in t.text_rows() if r]
        credit = [i for i, r in enumerate(rows) if r.strip() == CREDIT]
        test.assertEqual(len(credit), 1, rows)
        test.assertTrue(rows[credit[0] + 1].startswith(text), rows)
        test.assertNotIn(b"\x1b", t.bytes_received())
    return check


def sixty_resizes(t):
    for i in range(60):
        t.resize(20 + i % 7 * 3, 50 + i % 5 * 10)
        time.sleep(0.05)
    t.resize(25, 80)


def binary_file():
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "frostwhim-binary-%d" % os.getpid())
    with open(path, "wb") as f:
        f.write(random.Random(7).randbytes(4096))
    return open(path, "rb")


CASES = {
    "typing_during_the_performance": dict(act=typed(b"n"), during=typed(*[b"hello\r" + LEFT] * 10),
                                          during_check=verse_scene_shown, nothing_left_typed=True),
    # Keys typed on the terminal while the answers come from elsewhere: the
    # shell must not run them afterwards.
    "typing_with_the_answer_piped_in": dict(
        terminal=dict(argv=["sh", "-c", 'echo n | exec "$0"', PROGRAM]), prompt=False, answer=False,
        during=typed(b"touch /tmp/frostwhim-typed\r"), nothing_left_typed=True),
    "typing_with_answers_and_text_in_files": dict(
        terminal=dict(argv=["sh", "-c", 'echo n | exec "$0" > /dev/null', PROGRAM]), prompt=False,
        answer=False, during=typed(b"touch /tmp/frostwhim-typed\r"), nothing_left_typed=True,
        end=lambda test, t: None),
    # environment
    # The prompt is up only for a moment: the answer is already there.
    "stdin_from_dev_null": dict(terminal=dict(stdin="/dev/null"), prompt=False, answer=False,
                                end=prompt_was_shown),
    "stdin_closed": dict(terminal=dict(argv=["sh", "-c", 'exec "$0" <&-', PROGRAM]), prompt=False,
                         answer=False, end=prompt_was_shown),
    "stdin_from_a_binary_file": dict(terminal=dict(stdin=binary_file), prompt=False, answer=False,
                                     end=prompt_was_shown),
    "stdout_to_a_file": dict(terminal=dict(argv=["sh", "-c", 'exec "$0" > /dev/null', PROGRAM]),
                             prompt=False, end=only_the_prompt_at_the_end),
    # Both fall back to xterm-256color.
    "term_unset": dict(terminal=dict(term=None, palette=256), during_check=verse_scene_shown),
    "term_unknown": dict(terminal=dict(term="no-such-terminal", palette=256), during_check=verse_scene_shown),
    "term_dumb": dict(terminal=dict(term="dumb"), prompt=False,
                      end=the_stream_then_line("frostwhim: the pictures could not be shown")),
    "term_linux": dict(terminal=dict(term="linux"), during_check=verse_scene_shown),
    "term_screen": dict(terminal=dict(term="screen"), during_check=verse_scene_shown),
    "term_vt100": dict(terminal=dict(term="vt100"), during_check=verse_text_shown, end=blank_at_the_end),
    "lang_c": dict(terminal=dict(lang="C"), during_check=verse_text_shown),
    "window_80x24": dict(terminal=dict(rows=24), during_check=verse_scene_shown),
    "window_40x10": dict(terminal=dict(rows=10, columns=40), during_check=verse_scene_shown),
    # Fewer rows than the prompt's: the view follows the cursor, so that the
    # question and the answer are seen.
    "window_80x8": dict(terminal=dict(rows=8), act=typed(b"n"), echo=lambda test, t, rows: test.assertEqual(
        (row_text(rows, 8), t.cursor()), (PROMPT + "n", (22, 8))), during_check=verse_scene_shown),
    "window_40x3": dict(terminal=dict(rows=3, columns=40), act=typed(b"n"), echo=lambda test, t, rows: test.assertEqual(
        (row_text(rows, 3), t.cursor()), ((PROMPT + "n")[:40], (22, 3))),
        during_check=lambda test, t, rows: t.wait_for_text("Dash", 5)),
    "window_1x1": dict(terminal=dict(rows=1, columns=1), prompt=False),
    "sixty_resizes_in_three_seconds": dict(during=sixty_resizes, during_check=verse_scene_shown, on_time=True),
    # sound
    "answer_y_without_a_sound_device": dict(
        terminal=dict(env={"SDL_AUDIODRIVER": "no-such-driver"}), answer=b"y",
        end=only_line_at_the_end("frostwhim: played without sound:")),
    "sound_device_failing_mid_run": dict(
        terminal=dict(env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/dev/full"}), answer=b"y",
        end=only_line_at_the_end("frostwhim: played without sound: the sound device stopped working")),
    # ALSA complains on stderr about its missing configuration: not a word of
    # it may land in the picture, and afterwards only the program's own line.
    "sound_library_chatter_while_the_screen_is_up": dict(
        terminal=dict(env={"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": "/nonexistent"}, palette=256),
        answer=b"y", during_check=verse_scene_shown,
        end=only_line_at_the_end("frostwhim: played without sound:")),
    "answer_y_where_sdl_is_not_installed": dict(
        terminal=dict(env={"LD_PRELOAD": os.environ.get("FROSTWHIM_WITHOUT_SDL",
                                                        os.path.join(PROGRAM, "..", "tests", "libwithout_sdl.so"))}),
        answer=b"y", end=only_line_at_the_end("frostwhim: played without sound: no sound library: libSDL2")),
    "answer_n_without_a_sound_device": dict(
        terminal=dict(env={"SDL_AUDIODRIVER": "no-such-driver"}), answer=b"n", end=cleared_at_the_end),
}


class RobustnessTest(unittest.TestCase):
    def run_case(self, case):
        options = dict(case.get("terminal", {}))
        if options.get("stdin") == "/dev/null":
            options["stdin"] = open("/dev/null", "rb")
        elif callable(options.get("stdin")):
            options["stdin"] = options["stdin"]()
        t = Terminal(**options)
        self.addCleanup(t.close)
        if case.get("prompt", True):
            t.wait_for_text(PROMPT.rstrip(), 10)
        else:
            time.sleep(1.5)  # nothing to wait for on the screen: past the title
        if "act" in case:
            case["act"](t)
            if "echo" in case:
                case["echo"](self, t, t.screen())
        answer = case.get("answer", None if "act" in case else b"n")
        if answer is not False:
            t.send((answer or b"") + ENTER)
        answered = time.monotonic()
        if "during" in case:
            if case.get("prompt", True):
                t.wait_for_text("Dashing", 10)
            case["during"](t)
        if "during_check" in case:
            case["during_check"](self, t, t.screen())
        self.assertEqual(t.wait_for_exit(55), 0)
        if case.get("on_time"):
            self.assertLess(time.monotonic() - answered, SHOW_SECONDS + 1.0)
        self.assertEqual(t.stty(), t.stty_before, "terminal settings")
        if case.get("prompt", True):
            self.assertTrue(last_sgr_resets(t.bytes_received()), "colours and cursor")
        if case.get("nothing_left_typed"):
            self.assertEqual(t.pending_input(), 0)
        (case.get("end") or (cleared_at_the_end if options.get("rows", 25) > 1 else lambda *a: None))(self, t)

    def test_no_controlling_terminal(self):
        started = time.monotonic()
        done = subprocess.run(["setsid", "-w", PROGRAM], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, env={"PATH": os.environ["PATH"],
                                                                      "SDL_AUDIODRIVER": "dummy"})
        self.assertEqual(done.returncode, 0)
        self.assertGreater(time.monotonic() - started, 36.0)  # the same timing
        # No answer came: an empty line, then the end of the input.
        with open(os.path.join(GOLDEN, "show_stream.txt"), "rb") as f:
            stream = f.read()
        self.assertEqual(done.stdout, stream.replace((PROMPT + "y\n").encode(), (PROMPT + "\n\n").encode()))


for _name, _case in CASES.items():
    setattr(RobustnessTest, "test_" + _name, lambda self, case=_case: self.run_case(case))

if __name__ == "__main__":
    unittest.main()
