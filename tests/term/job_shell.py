"""A minimal job-control shell for the tests: runs one command in its own
process group as the terminal's foreground job, as an interactive shell
would, and writes the job's pid and its end ("0", "255", or "-15" for a
signal) to files."""

import os
import signal
import sys


def main():
    pid_path, status_path, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    for sig in (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP, signal.SIGINT, signal.SIGQUIT):
        signal.signal(sig, signal.SIG_IGN)
    tty = os.open("/dev/tty", os.O_RDWR)
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(tty, os.getpid())
        os.close(tty)
        for sig in (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP, signal.SIGINT, signal.SIGQUIT):
            signal.signal(sig, signal.SIG_DFL)
        os.execvp(argv[0], argv)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass
    os.tcsetpgrp(tty, pid)
    with open(pid_path + ".tmp", "w") as f:
        f.write(str(pid))
    os.rename(pid_path + ".tmp", pid_path)
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            continue  # the test continues it with SIGCONT, as `fg` would
        break
    end = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
    with open(status_path + ".tmp", "w") as f:
        f.write(str(end))
    os.rename(status_path + ".tmp", status_path)


if __name__ == "__main__":
    main()
