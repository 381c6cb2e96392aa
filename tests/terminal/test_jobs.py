"""Background jobs and lost terminals, through a job-control shell: the
program never draws while another process group holds the terminal, nor on
a terminal it does not control, a termination signal ends it promptly even
while it is stopped, and the shell's terminal settings stay as the shell
left them."""

import ctypes
import os
import signal
import sys
import tempfile
import termios
import time
import unittest

from goldens import PROMPT_ROW, TITLE_ROWS
from process import children, process_state, wait_until
from sharing_parent import parent_mode
from terminal import CTRL_C, CTRL_Z, ENTER, HERE, PROGRAM, PROMPT, Terminal, differences, load_golden

JOB_SHELL = os.path.join(HERE, "job_shell.py")
SHARING_PARENT = os.path.join(HERE, "sharing_parent.py")
PR_SET_CHILD_SUBREAPER = 36


def read_when_there(path, timeout, what):
    wait_until(lambda: os.path.exists(path), timeout, what)
    with open(path) as f:
        return f.read()


class Shell:
    """One interactive job-control shell, fed commands through its FIFO."""

    def __init__(self, directory, name):
        self.control = os.path.join(directory, name)
        os.mkfifo(self.control)

    def send(self, command):
        fd = os.open(self.control, os.O_WRONLY | os.O_NONBLOCK)
        os.write(fd, command.encode() + b"\n")
        os.close(fd)

    def modes(self):
        """The shell's own settings, the job's, and those the job left at each
        stop and end, as the shell found them."""
        seen = {}
        with open(self.control + ".modes") as f:
            for line in f:
                event, mode = line.rstrip("\n").split(" ", 1)
                seen.setdefault(event, []).append(mode)
        return seen



def comparable(settings):
    """Terminal settings as tcgetattr gives them, with VMIN and VTIME as
    bytes also where no line editing makes them numbers."""
    return settings[:6] + [[bytes([c]) if isinstance(c, int) else c for c in settings[6]]]


def orphan_end(pid, timeout=3):
    """How an orphan of this test's descendants ended: this process adopts
    them, from outside the terminal's session, as init would."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            child, status = os.waitpid(pid, os.WNOHANG | os.WUNTRACED)
        except ChildProcessError:
            child = 0  # not adopted yet: its shell is still on its way out
        if child and os.WIFSTOPPED(status):
            raise AssertionError("the orphan stopped, and nobody can continue it")
        if child:
            return os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
        if time.monotonic() > deadline:
            raise AssertionError("the orphan did not end")
        time.sleep(0.01)


class JobsTest(unittest.TestCase):
    def start(self, background=False, nested=False, command=None):
        directory = tempfile.mkdtemp(prefix="frostwhim-jobs-")
        self.shell = Shell(directory, "shell")
        argv = ["--control", self.shell.control] + (["--background"] if background else [])
        if nested:
            ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
            self.inner = Shell(directory, "inner")
            self.inner_pid = os.path.join(directory, "inner.pid")
            self.inner_status = os.path.join(directory, "inner.status")
            argv += [sys.executable, JOB_SHELL, self.inner_pid, self.inner_status, "--control", self.inner.control]
        self.terminal = t = Terminal(argv=argv + (command or [PROGRAM]))
        self.addCleanup(t.close)
        self.pid = int(read_when_there(self.inner_pid, 5, "the inner job")) if nested else t.pid
        self.addCleanup(self.kill_program)
        return t

    def kill_program(self):
        if process_state(self.pid) not in (None, "Z"):
            os.kill(self.pid, signal.SIGKILL)

    def mode_now(self):
        with open(self.terminal.slave_name, "rb", buffering=0) as tty:
            return repr(termios.tcgetattr(tty))

    def job_end(self, timeout=3):
        return int(read_when_there(self.terminal.status_path, timeout, "the job's end"))

    def start_show(self, **kwargs):
        t = self.start(**kwargs)
        t.wait_for_text(PROMPT)
        t.send(b"n" + ENTER)
        t.wait_for_text("Dashing through the snow", 5)
        return t

    def wait_stopped(self):
        wait_until(lambda: process_state(self.pid) == "T", 5, "the job to stop")

    def suspend(self, t):
        t.send(CTRL_Z)
        self.wait_stopped()
        wait_until(lambda: os.tcgetpgrp(t.master) != self.pid, 3, "the shell to take the terminal")
        return len(t.bytes_received())

    def test_a_background_start_stops_before_drawing_and_fg_runs_the_show(self):
        t = self.start(background=True)
        self.wait_stopped()
        time.sleep(0.3)
        self.assertEqual(t.bytes_received(), b"")
        self.shell.send("fg")
        t.wait_for(lambda r: r[:PROMPT_ROW] == TITLE_ROWS + [PROMPT.rstrip()], 5, "the title")
        t.send(b"n" + ENTER)
        t.wait_for_text("Dashing through the snow", 5)
        t.send(CTRL_C)
        self.assertEqual(self.job_end(5), 255)
        modes = self.shell.modes()
        self.assertEqual(modes["ended"], modes["job"], "the settings the job was given")

    def test_kill_ends_a_background_start_without_drawing(self):
        t = self.start(background=True)
        self.wait_stopped()
        self.shell.send("kill")
        self.assertEqual(self.job_end(), -signal.SIGTERM)
        self.assertEqual(t.bytes_received(), b"")
        modes = self.shell.modes()
        self.assertEqual(modes["ended"], modes["shell"])

    def test_kill_ends_a_job_stopped_by_ctrl_z(self):
        t = self.start_show()
        drawn = self.suspend(t)
        self.shell.send("kill")
        self.assertEqual(self.job_end(), -signal.SIGTERM)  # 143 to a shell, without a later `fg`
        self.assertEqual(len(t.bytes_received()), drawn, "drew after it was stopped")
        modes = self.shell.modes()
        self.assertEqual(modes["stopped"], modes["job"], "the settings given back at the stop")
        self.assertEqual(modes["ended"], modes["shell"], "the shell's settings")

    def test_bg_after_ctrl_z_stops_again_without_drawing_and_fg_goes_on(self):
        t = self.start_show()
        drawn = self.suspend(t)
        self.shell.send("bg")
        time.sleep(0.2)
        self.wait_stopped()
        self.assertEqual(len(t.bytes_received()), drawn)
        self.shell.send("fg")
        rows = t.wait_for(lambda r: "▓▓" in r[22] and "Dashing" in r[4], 3, "the redrawn verse")
        self.assertEqual(differences(rows, load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        t.send(CTRL_C)
        self.assertEqual(self.job_end(), 255)

    def test_bg_lets_a_stream_to_a_file_go_on_writing(self):
        # Answered, the stream needs the terminal no more: in the background
        # it keeps writing its file instead of stopping again.
        path = os.path.join(tempfile.mkdtemp(prefix="frostwhim-jobs-"), "lyrics.txt")
        t = self.start(command=["sh", "-c", 'exec "$0" > "$1"', PROGRAM, path])
        t.wait_for_text(PROMPT)
        t.send(b"n" + ENTER)
        wait_until(lambda: b"Dashing" in open(path, "rb").read(), 5, "the verse in the file")
        self.suspend(t)
        self.shell.send("bg")
        time.sleep(0.3)
        written = os.path.getsize(path)
        time.sleep(1.5)
        self.assertNotEqual(process_state(self.pid), "T", "stopped again in the background")
        self.assertGreater(os.path.getsize(path), written)
        self.shell.send("kill")
        self.assertEqual(self.job_end(), -signal.SIGTERM)
        modes = self.shell.modes()
        self.assertEqual(modes["stopped"], modes["job"], "the settings given back at the stop")

    def test_orphaned_while_stopped_ends_without_drawing(self):
        # The nested shell exits with the show stopped in it: the kernel sends
        # the orphaned job SIGHUP and SIGCONT.
        t = self.start_show(nested=True)
        drawn = self.suspend(t)
        self.inner.send("exit")
        self.assertEqual(orphan_end(self.pid), -signal.SIGHUP)
        self.assertEqual(len(t.bytes_received()), drawn, "painted over the outer shell")
        self.assertEqual(self.mode_now(), self.shell.modes()["shell"][0], "the outer shell's settings")

    def test_orphaned_while_running_ends_at_its_next_output(self):
        # The nested shell exits while the show runs: no signal comes, but the
        # outer shell takes the terminal, and the show must not draw on it.
        t = self.start_show(nested=True)
        self.inner.send("exit")
        wait_until(lambda: os.tcgetpgrp(t.master) == t.process.pid, 3, "the outer shell to take the terminal")
        taken = time.monotonic() - t.started
        self.assertEqual(orphan_end(self.pid), -signal.SIGHUP)
        with t.lock:
            late = [data for at, data in t.output if at > taken + 0.1]
        self.assertEqual(late, [], "painted over the outer shell")
        self.assertEqual(self.mode_now(), self.shell.modes()["shell"][0], "the outer shell's settings")

    def test_a_terminal_it_does_not_control_gets_plain_text(self):
        # `setsid -w frostwhim`: the output is a terminal, but not the show's
        # controlling terminal, so Ctrl-C ends setsid and the shell comes
        # back while the show goes on, unaware. Drawn, it painted over the
        # shell for half a minute and then cleared its screen, put its own
        # settings back over the shell's and dropped what was typed for it.
        self.terminal = t = Terminal(argv=["setsid", "-w", PROGRAM])
        self.addCleanup(t.close)
        t.wait_for_text(PROMPT.rstrip())
        t.send(b"n" + ENTER)
        t.wait_for_text("Dash", 5)
        program = children(t.pid)[0]
        self.addCleanup(lambda: process_state(program) in (None, "Z") or os.kill(program, signal.SIGKILL))
        t.send(CTRL_C)
        self.assertEqual(t.wait_for_exit(3), -signal.SIGINT)  # setsid's
        # The shell takes the terminal back: its own settings, a command typed.
        with open(t.slave_name, "rb", buffering=0) as tty:
            shell_mode = termios.tcgetattr(tty)
            shell_mode[3] &= ~termios.ECHO
            termios.tcsetattr(tty, termios.TCSADRAIN, shell_mode)
        t.send(b"echo typed-for-the-shell\r")
        wait_until(lambda: t.pending_input() > 0, 3, "the command to arrive")
        os.kill(program, signal.SIGTERM)
        wait_until(lambda: process_state(program) in (None, "Z"), 3, "the show to end")
        self.assertEqual(self.mode_now(), repr(shell_mode), "the shell's settings")
        self.assertGreater(t.pending_input(), 0, "what was typed for the shell")
        # Written before the program ended, but read from the terminal by a
        # thread of this test's, which a busy machine may hold up a while.
        said = "frostwhim: the pictures could not be shown: the terminal is not this program's controlling terminal"
        t.wait_for(lambda rows: said.replace(" ", "") in "".join(rows).replace(" ", ""), 3,  # wrapped where it fell
                   "the line that says why")
        self.assertNotIn(b"\x1b", t.bytes_received(), "drew on the terminal")

    def test_a_parent_sharing_the_terminal_keeps_the_settings_it_put_back(self):
        # `watch frostwhim`, Ctrl-C at the prompt: watch puts the shell's
        # settings back first; the program, which found watch's, must not put
        # those back over them. A parent that leaves its own gets them back:
        # the program undoes only what it changed itself.
        for output in ("pipe", "terminal"):
            for leaves in (False, True):
                with self.subTest(output=output, leaves=leaves):
                    argv = [sys.executable, SHARING_PARENT, output] + (["--leaves"] if leaves else []) + [PROGRAM]
                    t = Terminal(argv=argv)
                    self.addCleanup(t.close)
                    with open(t.slave_name, "rb", buffering=0) as tty:
                        found = termios.tcgetattr(tty)
                    t.wait_for_text(PROMPT.rstrip())
                    os.kill(t.pid, signal.SIGUSR1)
                    self.assertEqual(t.wait_for_exit(5), 255)
                    with open(t.slave_name, "rb", buffering=0) as tty:
                        now = termios.tcgetattr(tty)
                    self.assertEqual(comparable(now), comparable(parent_mode(found) if leaves else found))
                    t.close()


if __name__ == "__main__":
    unittest.main()
