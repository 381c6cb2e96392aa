"""The figures' table at the top of docs/benchmarks.md: the machine it was
measured on, then one row a figure, each with what it is held against in
the same run. `make bench` replaces the block between the two marker lines
and leaves the rest of the file, which is written by hand, as it is."""

import os
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, "docs", "benchmarks.md")

BEGIN = "<!-- figures: written by `make bench` (bench/bench.py), replaced at each run -->"
END = "<!-- end of the figures -->"
HEADER = ["| | figure | this run | beside it, in the same run | target |", "|---|---|---|---|---|"]


def machine():
    """What the figures depend on: the processor, how many of its cores this
    run may use, the kernel, the moment and the load."""
    model, processors = "unknown processor", 0
    with open("/proc/cpuinfo") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key.strip() == "processor":
                processors += 1
            elif key.strip() == "model name" and model == "unknown processor":
                model = value.strip()
    uname = os.uname()
    return {"cpu": model, "processors": processors, "usable": len(os.sched_getaffinity(0)),
            "kernel": "%s %s" % (uname.sysname, uname.release),
            "started": time.strftime("%Y-%m-%d %H:%M", time.gmtime()), "load_start": os.getloadavg()[0]}


class LoadWatch:
    """The highest one-minute load average while the run goes on, looked at
    every `every_s` seconds: other work on a shared machine moves the
    figures."""

    def __init__(self, every_s=10):
        self.highest = os.getloadavg()[0]
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, args=(every_s,), daemon=True)
        self._thread.start()

    def _watch(self, every_s):
        while not self._stop.wait(every_s):
            self.highest = max(self.highest, os.getloadavg()[0])

    def stop(self):
        self._stop.set()
        self._thread.join()
        return max(self.highest, os.getloadavg()[0])


def finished(m, load_highest):
    return dict(m, ended=time.strftime("%H:%M", time.gmtime()), load_end=os.getloadavg()[0],
                load_highest=load_highest)


def machine_line(m):
    usable = "" if m["usable"] == m["processors"] else " (%d of them for this run: `nproc`)" % m["usable"]
    during = " at most %.1f during the run," % m["load_highest"] if "load_highest" in m else ""
    return ("Measured by `make bench` on %s-%s UTC: %s, %d processors%s, %s. Load average over a minute: "
            "%.1f at the start,%s %.1f at the end; the machine is shared, so compare figures within one run."
            % (m["started"], m["ended"], m["cpu"], m["processors"], usable, m["kernel"], m["load_start"], during,
               m["load_end"]))


def lines(rows):
    """The table's lines. A row's figure is named "where: what"; where is
    written once, on the first of its rows."""
    out = list(HEADER)
    last = None
    for figure, *values in rows:
        where, _, what = figure.partition(": ")
        out.append("| %s | %s |" % ("" if where == last else where, " | ".join([what] + values)))
        last = where
    return out


def render(m, rows):
    return "\n".join([machine_line(m), ""] + lines(rows))


def replaced(text, table):
    """`text` with the block between the markers replaced by `table`."""
    begin, end = text.find(BEGIN), text.find(END)
    if begin < 0 or end < begin:
        raise ValueError("%s has no figures block (%s ... %s)" % (DOC, BEGIN, END))
    return text[:begin + len(BEGIN)] + "\n" + table + "\n" + text[end:]


def write(table, doc=DOC):
    with open(doc) as f:
        text = replaced(f.read(), table)
    temporary = doc + ".new"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, doc)
