"""The DOS edition's figures (run by bench.py): the size of FROSTWHI.COM, and
one whole show answered "y" under DOSBox, read off DOSBox's own capture in
emulated time: where the credit lands against the schedule, every lit
syllable's first frame, and every tone's start and length against the
score; and where the credit lands on slower emulated PCs."""

import concurrent.futures
import os
import statistics
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HELPERS = os.path.join(ROOT, "build", "tests", "dos")
os.environ.setdefault("FROSTWHIM_DOS_FRAMES", os.path.join(HELPERS, "dos_frames"))
os.environ.setdefault("FROSTWHIM_DOS_TICKS", os.path.join(HELPERS, "TICKS.COM"))
os.environ.setdefault("FROSTWHIM_DOS_KEYS", os.path.join(HELPERS, "KEYS.COM"))
import audio
import dosbox_pc
import schedule
from test_dosbox import tones_heard


# The emulated PC's speeds the drift is measured at, in instructions a
# millisecond: the tests' own, then slower PCs down to DOSBox's
# `cycles=auto` for this program (3000) and a third of it.
SPEEDS = (30000, 10000, 3000, 1000)


def heard_lengths(samples, heard):
    """Each run of `heard` (tones_heard) as long as a listener hears it, in
    samples (None for a silence): a tone until the next one starts, and
    before a rest until its last edge. DOSBox's speaker keeps its square
    wave running while the gate is shut and takes a new count only at the
    end of the half period under way, so where a tone's first and last
    whole periods fall (which is what tones_heard gives) moves by up to a
    period with the phase at which the PC stops one tone and starts the
    next; from one tone's first period to the next one's, nothing is lost."""
    peak = max(abs(x) for x in samples)
    out = []
    for i, x in enumerate(heard):
        if x[0] != "tone":
            out.append(None)
            continue
        after = heard[i + 1] if i + 1 < len(heard) else None
        if after and after[0] == "tone":
            out.append(after[1] - x[1])
            continue
        end = after[1] if after else len(samples) - 1
        while end > x[2] and abs(samples[end] - samples[end - 1]) <= 0.1 * peak:
            end -= 1
        out.append(end - x[1])
    return out


def show_figures(cycles):
    """One whole show answered "y" at that speed, read off the capture."""
    run = dosbox_pc.Run(typed=("y", "Return"), cycles=cycles)
    try:
        screens = run.screens()
        samples = run.samples()
    finally:
        run.close()
    lit, credit_ms = schedule.syllable_characters()
    lit = [x for x in lit if x[3] != " "]  # a lit blank looks as it did in dark gray
    first = {}
    credit_frame = None
    for index, _, _, cells in screens:
        for ms, column, row, char in lit:
            if (column, row, ms) not in first and cells[row - 1][column - 1][:2] == (char, 15):
                first[(column, row, ms)] = index
        if credit_frame is None and "FROSTWHIM by Orvanteel" in "".join(c[0] for c in cells[20]):
            credit_frame = index
    start = first[(lit[0][1], lit[0][2], lit[0][0])]
    frame_ms = 1000 / dosbox_pc.FPS
    offsets = [(first[(column, row, ms)] - start) * frame_ms - ms for ms, column, row, _ in lit]
    heard = [x for x in tones_heard(samples)]
    wanted = audio.expected(schedule.tones())
    pairs = [(h, w, length) for h, w, length in zip(heard, wanted, heard_lengths(samples, heard))
             if h[0] == w[0] == "tone"]
    t0 = heard[0][1]
    onsets = [(h[1] - t0) * 1000 / dosbox_pc.RATE - w[1] for h, w, _ in pairs]
    lengths = [length * 1000 / dosbox_pc.RATE - (w[2] - w[1]) for _, w, length in pairs]
    return {"cycles": cycles, "credit": (credit_frame - start) * frame_ms - credit_ms, "frame_ms": frame_ms,
            "offsets": offsets, "onsets": onsets, "lengths": lengths, "tones": len(pairs),
            "tones_wanted": sum(1 for w in wanted if w[0] == "tone")}


def figures():
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build"), "--target", "dos_frames", "dos_ticks", "dos_keys"],
                   stdout=subprocess.PIPE, check=True)
    size = os.path.getsize(os.path.join(dosbox_pc.DOS_BUILD, "FROSTWHI.COM"))
    why = dosbox_pc.missing()
    if why:
        return {"size": size, "missing": why}
    # Side by side: every figure is in the emulated PC's own time.
    with concurrent.futures.ThreadPoolExecutor(len(SPEEDS)) as pool:
        shows = list(pool.map(show_figures, SPEEDS))
    return dict(shows[0], size=size, speeds=shows)


def rows(f):
    """The table's rows: the tests' speed, each beside the slower PCs'."""
    size = ["DOS: FROSTWHI.COM, size", "%d bytes (%.1f KB)" % (f["size"], f["size"] / 1024), "", "well under 64 KB"]
    if "missing" in f:
        return [size, ["DOS: under DOSBox", "not measured: %s" % f["missing"], "", ""]]
    slower = [show for show in f["speeds"] if show["cycles"] != f["cycles"]]
    at = "at %s cycles" % " / ".join("%d" % show["cycles"] for show in slower)
    where = "DOS under DOSBox at %d cycles, emulated time" % f["cycles"]
    return [
        size,
        [where + ": credit's first frame after the first syllable's, off nominal", "%+.1f ms" % f["credit"],
         "%s: %s ms" % (at, " / ".join("%+.1f" % show["credit"] for show in slower)),
         "within one frame (%.1f ms)" % f["frame_ms"]],
        [where + ": lit characters' first frames off nominal, median / worst",
         "%+.1f / %+.1f ms" % (statistics.median(f["offsets"]), max(f["offsets"], key=abs)),
         "one frame: %.1f ms" % f["frame_ms"], "within one frame"],
        [where + ": tones heard; their starts off nominal, median / worst",
         "%d of %d; %+.2f / %+.2f ms" % (f["tones"], f["tones_wanted"], statistics.median(f["onsets"]),
                                         max(f["onsets"], key=abs)),
         "worst %s: %s ms" % (at, " / ".join("%+.1f" % max(show["onsets"], key=abs) for show in slower)),
         "within 1.5 ms"],
        [where + ": tone lengths off their notes (each until the next starts, or to its last edge before a rest), median / worst",
         "%+.2f / %+.2f ms" % (statistics.median(f["lengths"]), max(f["lengths"], key=abs)), "", "within 1.5 ms"],
    ]
