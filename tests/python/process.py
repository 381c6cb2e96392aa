"""What /proc says of a program under test: whether it runs, its children,
and which shared libraries it has mapped; and waiting for any of it."""

import os
import time


def process_state(pid):
    """'T' stopped, 'Z' ended, None gone, else running or sleeping."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]  # after the name, which may hold anything
    except OSError:
        return None


def mapped_libraries(pid):
    """The paths of the shared libraries mapped into the process."""
    with open("/proc/%d/maps" % pid) as f:
        return {line.split()[-1] for line in f if ".so" in line.split()[-1]}


def library_names(pid):
    """The mapped libraries by name alone: "libc" for /usr/lib/.../libc.so.6."""
    return {os.path.basename(path).split(".so")[0] for path in mapped_libraries(pid)}


def children(pid):
    """The pids of a process's children."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(child) for child in f.read().split()]
    except OSError:
        return []


def wait_until(condition, timeout, what):
    """Polls `condition` until it holds; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)
