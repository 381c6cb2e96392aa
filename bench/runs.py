"""The show as the benchmark runs it in a pseudo-terminal (the tests'
terminal.py): whole shows, answered and run to their end, and starts to the
whole title."""

import os
import tempfile
import time

from terminal import ENTER, PROGRAM, PROMPT, Terminal


def whole_show(t, answer, during=None, start_timeout_s=10):
    """Answers the prompt on terminal `t` and waits for the show's normal
    end, then closes `t`; `during(t)` is called once the answer is sent.
    Gives the terminal's output as it came, (seconds, bytes) a read, and
    what `during` gave."""
    try:
        t.wait_for_text(PROMPT, start_timeout_s)
        t.send(answer + ENTER)
        seen = during(t) if during else None
        assert t.wait_for_exit(60) == 0
        return list(t.output), seen
    finally:
        t.close()


def timed_show(answer, program=PROGRAM, env=None, during=None):
    """A whole show in an 80 x 25 terminal under /usr/bin/time: its output,
    CPU seconds (user + system), peak resident set in KB, and what `during`
    gave."""
    stats = tempfile.mktemp(prefix="frostwhim-time-")
    t = Terminal(env=env, argv=["/usr/bin/time", "-o", stats, "-f", "%U %S %M", program])
    output, seen = whole_show(t, answer, during)
    with open(stats) as f:
        user, system, peak_kb = f.read().split()[-3:]
    os.remove(stats)
    return output, float(user) + float(system), int(peak_kb), seen


def start_up_ms(new_terminal, runs, timeout_s=5, rest_s=0):
    """Program start to the whole title, once on each of `runs` terminals
    that new_terminal() starts, resting `rest_s` after each."""
    times = []
    for _ in range(runs):
        t = new_terminal()
        try:
            t.wait_for_text("Merry Christmas!", timeout_s)
            times.append(t.time_of(b"Merry Christmas!") * 1000)
        finally:
            t.close()
        time.sleep(rest_s)
    return times
