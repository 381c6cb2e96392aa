"""What a run loads and costs before and after the answer, "n" against "y":
start-up to the whole title, peak resident set over a whole show, and the
shared libraries mapped once the verse is up. Run by bench/bench.py; also on
its own, with the tests' helpers on the path:
PYTHONPATH=tests/python python3 bench/sound_loading.py [program]."""

import statistics
import sys

import runs
from process import mapped_libraries
from terminal import PROGRAM, Terminal


def libraries_in_the_verse(t):
    t.wait_for_text("Dashing", 5)
    with open("/proc/%d/task/%d/children" % (t.pid, t.pid)) as f:
        program_pid = int(f.read().split()[0])  # under /usr/bin/time
    return mapped_libraries(program_pid)


def whole_show(program, answer):
    """Peak resident set (KB) of a whole show under /usr/bin/time, with the
    libraries mapped once the verse is up."""
    _, _, peak_kb, libraries = runs.timed_show(answer, program, during=libraries_in_the_verse)
    return peak_kb, libraries


def figures(program=PROGRAM, start_runs=10):
    starts = runs.start_up_ms(lambda: Terminal(job_control=False, argv=[program]), start_runs)
    out = {"start_up_median_ms": statistics.median(starts), "start_up_worst_ms": max(starts)}
    for answer in (b"n", b"y"):
        peak_kb, libraries = whole_show(program, answer)
        out[answer.decode()] = {"peak_mb": peak_kb / 1024, "libraries": len(libraries),
                                "sdl": any("SDL" in name for name in libraries)}
    return out


if __name__ == "__main__":
    print(figures(sys.argv[1] if len(sys.argv) > 1 else PROGRAM))
