"""What a run loads and costs before and after the answer, "n" against "y":
start-up to the whole title, peak resident set over a whole show, and the
shared libraries mapped once the verse is up. Run by bench/bench.py; also on
its own: python3 bench/sound_loading.py [program]."""

import os
import statistics
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
from terminal import ENTER, PROGRAM, Terminal  # noqa: E402


def mapped_libraries(pid):
    with open("/proc/%d/maps" % pid) as f:
        return {line.split()[-1] for line in f if ".so" in line.split()[-1]}


def start_up_ms(program, runs):
    """Program start to the whole title on the terminal."""
    times = []
    for _ in range(runs):
        t = Terminal(job_control=False, argv=[program])
        t.wait_for_text("Merry Christmas!", 5)
        times.append(t.time_of(b"Merry Christmas!") * 1000)
        t.close()
    return times


def whole_show(program, answer):
    """Peak resident set (KB) of a whole show under /usr/bin/time, with the
    libraries mapped once the verse is up."""
    stats = tempfile.mktemp(prefix="frostwhim-time-")
    t = Terminal(argv=["/usr/bin/time", "-o", stats, "-f", "%M", program])
    t.wait_for_text("Do you want sounds? ")
    t.send(answer + ENTER)
    t.wait_for_text("Dashing", 5)
    with open("/proc/%d/task/%d/children" % (t.pid, t.pid)) as f:
        program_pid = int(f.read().split()[0])  # under /usr/bin/time
    libraries = mapped_libraries(program_pid)
    assert t.wait_for_exit(60) == 0
    with open(stats) as f:
        peak_kb = int(f.read().split()[-1])
    os.remove(stats)
    t.close()
    return peak_kb, libraries


def figures(program=PROGRAM, runs=10):
    starts = start_up_ms(program, runs)
    out = {"start_up_median_ms": statistics.median(starts), "start_up_worst_ms": max(starts)}
    for answer in (b"n", b"y"):
        peak_kb, libraries = whole_show(program, answer)
        out[answer.decode()] = {"peak_mb": peak_kb / 1024, "libraries": len(libraries),
                                "sdl": any("SDL" in name for name in libraries)}
    return out


if __name__ == "__main__":
    print(figures(sys.argv[1] if len(sys.argv) > 1 else PROGRAM))
