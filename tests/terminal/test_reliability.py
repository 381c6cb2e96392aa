"""Nothing from outside holds the show or leaves the terminal broken: a sound
device that never answers or stops taking sound, any signal that would end
the process, output held at any moment, a crash on any thread, any window
size the terminal reports, too few descriptors or too little memory."""

import os
import signal
import socket
import sys
import tempfile
import termios
import threading
import time
import unittest

from goldens import TITLE_TEXTS
from process import wait_until
from terminal import (CTRL_C, PROGRAM, PROMPT, SHOW_SECONDS, ShowClock, Terminal, differences,
                      last_sgr_resets, load_golden, marks_left)

MID_NOTE = 1.3              # " snow, ~" sounds from 1.100 to 1.650 after the verse appears
NEXT_OUTPUT_AFTER_MID_NOTE = 1.650
PROMPTLY = 0.5              # a generous bound for "at once"; a stuck device held the exit forever
# Preloaded to stage what no signal can (tests/terminal/faults.cpp).
FAULTS = os.environ.get("FROSTWHIM_FAULTS", os.path.join(PROGRAM, "..", "tests", "terminal", "libfaults.so"))


def answer_file(answer):
    """Standard input from a file that holds the answer."""
    path = os.path.join(tempfile.mkdtemp(prefix="frostwhim-answer-"), "answer")
    with open(path, "wb") as f:
        f.write(answer)
    return open(path, "rb")


def stuck_fifo(test, directory):
    """A FIFO nobody reads: opening it for writing never returns."""
    path = os.path.join(directory, "sound")
    os.mkfifo(path)
    return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path}


def stalling_fifo(test, directory):
    """A FIFO read for three seconds, then held open and never read again:
    the device's writes block for good in the middle of the show."""
    path = os.path.join(directory, "sound")
    os.mkfifo(path)
    done = threading.Event()

    def reader():
        with open(path, "rb", buffering=0) as fifo:
            until = time.monotonic() + 3
            while time.monotonic() < until:
                fifo.read(65536)
            done.wait(120)

    thread = threading.Thread(target=reader, daemon=True)
    thread.start()
    test.addCleanup(done.set)
    return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path}


def silent_sound_server(test, directory):
    """A sound server's socket that accepts and never says a word, where the
    default driver (the first SDL tries here) looks for it; the library's
    own timeout is 30 s, so the show ends long before it gives up."""
    os.makedirs(os.path.join(directory, "pulse"), mode=0o700)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(os.path.join(directory, "pulse", "native"))
    server.listen(8)
    test.accepted = []

    def serve():
        try:
            while True:
                test.accepted.append(server.accept()[0])
        except OSError:
            pass

    threading.Thread(target=serve, daemon=True).start()
    test.addCleanup(server.close)
    return {"SDL_AUDIODRIVER": None, "XDG_RUNTIME_DIR": directory}


def ends_normally(test, t):
    test.assertEqual(t.wait_for_exit(SHOW_SECONDS + 10), 0)
    test.assertLess(time.monotonic() - test.answered, SHOW_SECONDS + 1.0, "the show ran late")


def ctrl_c_mid_note(test, t):
    test.at_verse(MID_NOTE)
    t.send(CTRL_C)
    test.assertEqual(t.wait_for_exit(10), 255)
    ended = time.monotonic() - t.started
    test.assertGreater(ended - test.verse_at, NEXT_OUTPUT_AFTER_MID_NOTE - 0.05)
    test.assertLess(ended - t.time_of(b"^C"), PROMPTLY)


def sigterm_mid_note(test, t):
    test.at_verse(MID_NOTE)
    sent = time.monotonic()
    os.kill(t.pid, signal.SIGTERM)
    test.assertEqual(t.wait_for_exit(10), -signal.SIGTERM)
    test.assertLess(time.monotonic() - sent, PROMPTLY)


SOUND_CASES = {
    "stuck_fifo_normal_end": dict(device=stuck_fifo, answer=b"n", end=ends_normally),
    "stuck_fifo_ctrl_c_mid_note": dict(device=stuck_fifo, answer=b"y", end=ctrl_c_mid_note),
    "stuck_fifo_sigterm_mid_note": dict(device=stuck_fifo, answer=b"y", end=sigterm_mid_note),
    "stalling_fifo": dict(device=stalling_fifo, answer=b"y", end=ends_normally,
                          says="frostwhim: played without sound: the sound device stopped working"),
    "silent_sound_server_ctrl_c_mid_note": dict(device=silent_sound_server, answer=b"y", end=ctrl_c_mid_note),
}

# Each sent mid-show to its own run; the four that dump core too.
ENDING_SIGNALS = [signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
                  signal.SIGXCPU, signal.SIGXFSZ, signal.SIGSYS, signal.SIGTRAP, signal.SIGPWR]

# (columns, rows) as the terminal reports them, set mid-show.
REPORTED_SIZES = [(0, 0), (1, 1), (80, 24), (2000, 2000), (65535, 80), (80, 65535), (65535, 65535)]

DESCRIPTOR_LIMITS = [4, 5, 6, 7]

# While the terminal takes no output, each must still end the show: the
# signal, and how the program then ends.
ENDING_WHILE_STALLED = [(signal.SIGTERM, -signal.SIGTERM), (signal.SIGHUP, -signal.SIGHUP), (signal.SIGINT, 255)]
# Stalled with the answer typed on the terminal, or read from a file.
ANSWERS_WHILE_STALLED = {"": None, "_answer_from_a_file": b"n\n"}


class ReliabilityTest(ShowClock, unittest.TestCase):
    def start(self, answer=b"n", **kwargs):
        t = Terminal(**kwargs)
        self.addCleanup(t.close)
        return self.reach_verse(t, answer)

    def expect_restored(self, t):
        self.assertEqual(t.stty(), t.stty_before, "terminal settings")
        self.assertTrue(last_sgr_resets(t.bytes_received()), "colours and cursor")

    def run_sound_case(self, case):
        directory = tempfile.mkdtemp(prefix="frostwhim-device-")
        env = case["device"](self, directory)
        t = self.start(case["answer"], env=env)
        # The title is not held up by the device either.
        self.assertLess(t.time_of(PROMPT.encode()) - t.time_of(TITLE_TEXTS[0].encode()), 1.3)
        case["end"](self, t)
        self.expect_restored(t)
        if "says" in case:
            self.assertTrue(any(row.startswith(case["says"]) for row in t.text_rows()), t.text_rows())
        if case["device"] is silent_sound_server:
            self.assertTrue(self.accepted, "the sound library never tried the socket")

    def run_signal_case(self, sig):
        t = self.start()
        self.at_verse(MID_NOTE)
        os.kill(t.pid, sig)
        self.assertEqual(t.wait_for_exit(5), -sig)
        self.expect_restored(t)

    def test_sigpipe_from_a_standard_error_nobody_reads(self):
        # ALSA complains on stderr when the device opens, early in the show;
        # the writes fail and the show goes on to its end.
        script = ("import os, signal, sys\n"
                  "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                  "r, w = os.pipe(); os.close(r); os.dup2(w, 2)\n"
                  "os.execv(sys.argv[1], sys.argv[1:])\n")
        t = self.start(b"y", argv=[sys.executable, "-c", script, PROGRAM],
                       env={"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": "/nonexistent"})
        ends_normally(self, t)
        self.expect_restored(t)

    def run_size_case(self, columns, rows):
        t = self.start()
        self.at_verse(1.0)
        t.report_size(rows, columns)
        time.sleep(0.6)
        self.assertIsNone(t.process.poll(), "the program died")
        t.report_size(25, 80)
        time.sleep(0.6)  # the repaint of the whole picture at 80 x 25
        self.assertEqual(differences(t.screen(), load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        ends_normally(self, t)
        self.expect_restored(t)
        self.assertEqual(marks_left(t.screen()), [])

    def test_a_flood_of_resize_signals_repaints_once(self):
        t = self.start()
        self.at_verse(MID_NOTE)
        before = len(t.bytes_received())
        for _ in range(2000):
            os.kill(t.pid, signal.SIGWINCH)
        time.sleep(0.8)
        clears = t.bytes_received()[before:].count(b"\x1b[2J")
        self.assertEqual(clears, 1)
        self.assertEqual(differences(t.screen(), load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(5), 255)

    def run_stalled_case(self, sig, end, answer):
        # Output paused as by Ctrl-S, or a connection that stalls: the next
        # syllable's write is held for as long as the terminal takes nothing.
        # What is typed meanwhile is dropped at the end, as at every end.
        if answer is None:
            t = self.start()
        else:
            stdin = answer_file(answer)
            self.addCleanup(stdin.close)
            t = Terminal(stdin=stdin)
            self.addCleanup(t.close)
            t.wait_for_text("Dashing through the snow", 10)
            self.terminal, self.verse_at = t, t.time_of(b"Dashing")
        self.at_verse(1.0)
        with open(t.slave_name, "rb", buffering=0) as tty:
            termios.tcflow(tty, termios.TCOOFF)
            try:
                self.at_verse(NEXT_OUTPUT_AFTER_MID_NOTE + 0.3)  # held in that write by now
                t.send(b"typed-during-show\r")
                wait_until(lambda: t.pending_input() > 0, 3, "the keys to arrive")
                os.kill(t.pid, sig)
                self.assertEqual(t.wait_for_exit(3), end)
            finally:
                termios.tcflow(tty, termios.TCOON)
        self.assertEqual(t.stty(), t.stty_before, "terminal settings")
        self.assertEqual(t.pending_input(), 0, "the keys typed during the show were left for the shell")

    def run_held_hand_back_case(self, sig, end):
        # Output stops just as the terminal is being given back at the
        # show's end: a signal then ends the program as promptly as during
        # the show, rather than wait for output to resume.
        mark = os.path.join(tempfile.mkdtemp(prefix="frostwhim-held-"), "held")
        t = self.start(env={"LD_PRELOAD": FAULTS, "FROSTWHIM_HOLD_OUTPUT_AT_HAND_BACK": mark})
        with open(t.slave_name, "rb", buffering=0) as tty:
            try:
                wait_until(lambda: os.path.exists(mark), SHOW_SECONDS + 10, "the hand-back")
                os.kill(t.pid, sig)
                self.assertEqual(t.wait_for_exit(3), end)
            finally:
                termios.tcflow(tty, termios.TCOON)
        self.assertEqual(t.stty(), t.stty_before, "terminal settings")

    def test_a_fault_in_the_watch_thread_gives_the_terminal_back(self):
        mark = os.path.join(tempfile.mkdtemp(prefix="frostwhim-fault-"), "now")
        t = self.start(env={"LD_PRELOAD": FAULTS, "FROSTWHIM_FAULT_IN_WATCH": mark})
        self.at_verse(MID_NOTE)
        open(mark, "w").close()
        self.assertEqual(t.wait_for_exit(3), -signal.SIGSEGV)
        self.expect_restored(t)

    def test_a_stack_overflow_in_the_sound_thread_gives_the_terminal_back(self):
        t = Terminal(env={"LD_PRELOAD": FAULTS, "FROSTWHIM_OVERFLOW_SOUND_THREAD": "1"})
        self.addCleanup(t.close)
        t.wait_for_text(PROMPT, 10)
        t.send(b"y\r")  # the device's thread starts at the first tone
        self.assertEqual(t.wait_for_exit(10), -signal.SIGSEGV)
        self.expect_restored(t)

    def memory_limit_ends(self, limits_kb):
        """Starts the program under each `ulimit -v`: {limit: None where the
        show started, else how the program ended}. A start that fails says
        why, once the terminal is given back, and ends with an error: the
        loader's (127, in its own words), ncurses' or the program's (1, in a
        line that names the memory), never by a crash."""
        ends = {}
        for limit_kb in limits_kb:
            t = Terminal(argv=["sh", "-c", 'ulimit -v %d; exec "$0"' % limit_kb, PROGRAM])
            try:
                deadline = time.monotonic() + 5
                while t.process.poll() is None and t.time_of(TITLE_TEXTS[0].encode()) is None:
                    self.assertLess(time.monotonic(), deadline, "neither a start nor an end at %d KB" % limit_kb)
                    time.sleep(0.01)
                if t.time_of(TITLE_TEXTS[0].encode()) is not None:
                    os.kill(t.pid, signal.SIGTERM)
                    t.wait_for_exit(5)
                    ends[limit_kb] = None
                    continue
                ends[limit_kb] = end = t.wait_for_exit(5)
                words = [r for r in t.text_rows() if r]
                self.assertIn(end, (1, 127), "at %d KB: %s" % (limit_kb, words))
                self.assertNotEqual(words, [], "ended in silence at %d KB" % limit_kb)
                if end == 1:
                    self.assertEqual(len(words), 1, words)
                    self.assertIn("memory", words[0].lower())
                self.assertEqual(t.stty(), t.stty_before, "terminal settings at %d KB" % limit_kb)
            finally:
                t.close()
        return ends

    def test_memory_limits_never_end_in_silence(self):
        # Where the start fails, a few kilobytes decide where (and they vary
        # from run to run with where the libraries are mapped): the limits
        # from the last the loader refused to the first that started are
        # tried closely.
        ends = self.memory_limit_ends(range(4000, 40001, 250))
        refused_by_the_loader = max(limit for limit, end in ends.items() if end == 127)
        first_start = min(limit for limit, end in ends.items() if end is None)
        self.memory_limit_ends(range(refused_by_the_loader, first_start + 250, 10))

    def run_descriptor_case(self, limit):
        t = Terminal(argv=["sh", "-c", 'ulimit -n %d; exec "$0"' % limit, PROGRAM])
        self.addCleanup(t.close)
        self.assertEqual(t.wait_for_exit(5), 1)
        self.assertIsNone(t.time_of(PROMPT.encode()), "a prompt was shown")
        message = t.bytes_received().decode("utf-8", "replace")
        self.assertTrue(message.startswith("frostwhim: cannot start: "), message)
        self.assertIn("Too many open files", message)
        self.assertEqual(message.count("frostwhim:"), 1)
        self.assertEqual(t.stty(), t.stty_before)


for _name, _case in SOUND_CASES.items():
    setattr(ReliabilityTest, "test_sound_" + _name, lambda self, case=_case: self.run_sound_case(case))
for _sig in ENDING_SIGNALS:
    setattr(ReliabilityTest, "test_signal_" + _sig.name, lambda self, sig=_sig: self.run_signal_case(sig))
for _columns, _rows in REPORTED_SIZES:
    setattr(ReliabilityTest, "test_reported_size_%dx%d" % (_columns, _rows),
            lambda self, c=_columns, r=_rows: self.run_size_case(c, r))
for _sig, _end in ENDING_WHILE_STALLED:
    for _suffix, _answer in ANSWERS_WHILE_STALLED.items():
        setattr(ReliabilityTest, "test_stalled_terminal_" + _sig.name + _suffix,
                lambda self, sig=_sig, end=_end, answer=_answer: self.run_stalled_case(sig, end, answer))
    setattr(ReliabilityTest, "test_held_hand_back_" + _sig.name,
            lambda self, sig=_sig, end=_end: self.run_held_hand_back_case(sig, end))
for _limit in DESCRIPTOR_LIMITS:
    setattr(ReliabilityTest, "test_descriptor_limit_%d" % _limit, lambda self, n=_limit: self.run_descriptor_case(n))

if __name__ == "__main__":
    unittest.main()
