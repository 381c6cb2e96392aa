"""A minimal job-control shell for the tests: runs one command in its own
process group as the terminal's foreground job, as an interactive shell
would, and writes the job's pid and its end ("0", "255", or "-15" for a
signal) to files.

With --control FIFO it behaves more like an interactive shell: it takes
commands from the FIFO ("fg", "bg", "kill" as `kill %1` does it, "exit"),
starts the job in the background with --background, takes the terminal back
whenever the job stops or ends (noting the settings the job left in
FIFO.modes, then putting its own: no echo, as a line editor would)."""

import os
import select
import signal
import sys
import termios


JOB_CONTROL_SIGNALS = (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP, signal.SIGINT, signal.SIGQUIT)


def end_of(status):
    return os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)


def write_atomically(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.rename(path + ".tmp", path)


def start_job(tty, argv, foreground):
    """Forks the job into a process group of its own, with the signals a
    shell ignores back at their defaults; in the foreground it takes the
    terminal before it runs."""
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        if foreground:
            os.tcsetpgrp(tty, os.getpid())
        os.close(tty)
        for sig in JOB_CONTROL_SIGNALS:
            signal.signal(sig, signal.SIG_DFL)
        # Python ignores these two for itself; a shell hands its jobs the
        # defaults, and the program keeps a signal ignored at its start.
        for sig in (signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(sig, signal.SIG_DFL)
        os.execvp(argv[0], argv)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass  # the child got there first
    return pid


def interactive(pid_path, status_path, control, background, argv):
    commands = os.open(control, os.O_RDWR | os.O_NONBLOCK)
    tty = os.open("/dev/tty", os.O_RDWR)
    job_mode = termios.tcgetattr(tty)
    shell_mode = termios.tcgetattr(tty)
    shell_mode[3] &= ~termios.ECHO

    def take_terminal(event):
        with open(control + ".modes", "a") as f:
            f.write("%s %r\n" % (event, termios.tcgetattr(tty)))
        os.tcsetpgrp(tty, os.getpgrp())
        termios.tcsetattr(tty, termios.TCSADRAIN, shell_mode)

    with open(control + ".modes", "a") as f:
        f.write("shell %r\njob %r\n" % (shell_mode, job_mode))
    pid = start_job(tty, argv, foreground=not background)
    if background:
        take_terminal("started")
    else:
        os.tcsetpgrp(tty, pid)
    write_atomically(pid_path, str(pid))
    running = True
    while True:
        if select.select([commands], [], [], 0.01)[0]:
            for command in os.read(commands, 4096).decode().split():
                if command == "exit":
                    os._exit(0)
                if not running:
                    continue
                if command == "fg":
                    termios.tcsetattr(tty, termios.TCSADRAIN, job_mode)
                    os.tcsetpgrp(tty, pid)
                    os.killpg(pid, signal.SIGCONT)
                elif command == "bg":
                    os.killpg(pid, signal.SIGCONT)
                elif command == "kill":
                    os.killpg(pid, signal.SIGTERM)
                    os.killpg(pid, signal.SIGCONT)
        if not running:
            continue
        child, status = os.waitpid(pid, os.WUNTRACED | os.WNOHANG)
        if child == 0:
            continue
        if os.WIFSTOPPED(status):
            take_terminal("stopped")
        else:
            running = False
            take_terminal("ended")
            write_atomically(status_path, str(end_of(status)))


def main():
    pid_path, status_path, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    for sig in JOB_CONTROL_SIGNALS:
        signal.signal(sig, signal.SIG_IGN)
    if argv[0] == "--control":
        background = argv[2] == "--background"
        interactive(pid_path, status_path, argv[1], background, argv[3 if background else 2:])
        return
    tty = os.open("/dev/tty", os.O_RDWR)
    pid = start_job(tty, argv, foreground=True)
    os.tcsetpgrp(tty, pid)
    write_atomically(pid_path, str(pid))
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            continue  # the test continues it with SIGCONT, as `fg` would
        break
    write_atomically(status_path, str(end_of(status)))


if __name__ == "__main__":
    main()
