"""The benchmark: does the show keep its time, cost little while it waits,
send little to the terminal; and the other editions' figures beside the
terminal's. `make bench` runs every edition and writes the table at the top
of docs/benchmarks.md; `bench/run --video`, `--windows` or `--dos` prints
one edition's rows alone (bench/run builds what it needs and puts the
tests' helpers on PYTHONPATH)."""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import audio
import doc_table
import dos_bench
import runs
import schedule
import sound_loading
import terminal_bytes
import windows_bench
from terminal import NEAREST_256, PROGRAM, Replay, Terminal

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BUILD = os.path.join(ROOT, "build")
PORTABLE = os.path.join(BUILD, "portable")  # plain POSIX calls only
WHITE_256 = NEAREST_256[15]


def full_run(answer, sound_file=None, program=PROGRAM, reported_size=None):
    """One whole show in an 80 x 25 terminal under /usr/bin/time; with a sound
    file, SDL's disk driver is the sound card, otherwise its dummy driver.
    With a reported size, the terminal reports that (rows, columns) for a
    second of the verse."""
    def report_the_size(t):
        t.wait_for_text("Dashing", 5)
        t.report_size(*reported_size)
        time.sleep(1)
        t.report_size(25, 80)

    env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": sound_file} if sound_file else None
    output, cpu_s, peak_kb, _ = runs.timed_show(answer, program, env, report_the_size if reported_size else None)
    return output, cpu_s, peak_kb


def syllable_timing(output, white=WHITE_256):
    """Each lit character's moment on the terminal against its nominal moment,
    both from the first syllable; and the credit's. `white`: the terminal
    colour index the program's white arrives as."""
    lit, credit_nominal = schedule.syllable_characters()
    replay = Replay()
    seen = []  # measured seconds for each character, in order
    credit_at = None
    next_index = 0
    received = b""
    for at, data in output:
        replay.feed(data)
        received += data
        while next_index < len(lit):
            _, column, row, char = lit[next_index]
            shown, fg = replay.at(column, row)
            if shown == char and fg == white:
                seen.append(at)
                next_index += 1
            else:
                break
        if credit_at is None and b"FROSTWHIM by Orvanteel" in received[-200:]:
            credit_at = at
    replay.close()
    first = seen[0]
    offsets = [(seen[i] - first) * 1000 - lit[i][0] for i in range(len(seen))]
    return len(seen), len(lit), offsets, (credit_at - first) * 1000 - credit_nominal


def schedule_floor(writes=True):
    """The show's writes and waits from the first syllable to the credit,
    done by the cheapest program that keeps the same rules
    (bench/schedule_floor.cpp), in the same kind of terminal; without the
    writes, what the wake-ups alone cost."""
    script = tempfile.mktemp(prefix="frostwhim-floor-")
    result = tempfile.mktemp(prefix="frostwhim-floor-result-")
    lines = []
    started = False
    for _, call in schedule.timeline("n\r"):
        if not started:
            started = call == 'text "D"'
            if not started:
                continue
        if call.startswith("text ") or call == "clear":
            if 'FROSTWHIM' in call:
                lines.append("c")
                break
            if writes:
                lines.append("w")
        elif call.startswith("pause "):
            lines.append("p " + call.split()[1])
    if not writes:
        lines.insert(0, "w")  # the first syllable's moment, from which it counts
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    t = Terminal(job_control=False, argv=[os.path.join(BUILD, "schedule_floor"), script, result])
    assert t.process.wait(60) == 0
    t.close()
    with open(result) as f:
        drift = float(f.read())
    os.remove(script)
    os.remove(result)
    return drift, lines.count("w")


def pause_precision(build=BUILD):
    out = subprocess.run([os.path.join(build, "pause_bench")], stdout=subprocess.PIPE, check=True,
                         env=dict(os.environ, SDL_AUDIODRIVER="dummy"), text=True).stdout
    rows = []
    for line in out.splitlines():
        ms, times, best, median, worst = line.split()
        rows.append((int(ms), int(times), float(median), float(worst)))
    return rows


def tone_timing(path):
    s = audio.samples(path)
    runs = audio.segments(s)
    heard = [x for x in runs if x[0] == "tone"]
    wanted = [x for x in audio.expected(schedule.tones()) if x[0] == "tone"]
    assert len(heard) == len(wanted), (len(heard), len(wanted))
    # The disk driver paces itself with sleeps, so its samples run a little
    # slow against the wall clock; measure its own rate from the first and
    # last tone's start and judge each length by it.
    rate = (heard[-1][1] - heard[0][1]) / ((wanted[-1][1] - wanted[0][1]) / 1000)
    errors = [((h[2] - h[1]) / rate * 1000) - (w[2] - w[1]) for h, w in zip(heard, wanted)]
    # Where a tone starts out of silence or ends in it, the half millisecond
    # next to the silence must still be inside the fade. (Between two notes
    # the wave goes on at the new pitch without a break: no edge there.)
    ramp = int(audio.RATE * 0.0005)
    worst_edge = 0.0
    for run in runs:
        if run[0] != "silence":
            continue
        start, end = int(run[1]), int(run[2])
        near = list(s[max(start - ramp, 0):start]) + list(s[end:end + ramp])
        if near:
            worst_edge = max(worst_edge, max(abs(x) for x in near))
    return rate, errors, worst_edge


def sound_buffer_frames():
    """The sound device's buffer, as the program defines it."""
    with open(os.path.join(ROOT, "src", "platform", "sdl", "sdl_driver.h")) as f:
        return int(re.search(r"kBufferFrames = (\d+);", f.read()).group(1))


def web_figures():
    """The browser edition's figures (bench/web_bench.mjs), from the built
    site in headless Chromium."""
    out = subprocess.run(["node", os.path.join(ROOT, "bench", "web_bench.mjs")], stdout=subprocess.PIPE,
                         check=True, text=True, cwd=ROOT).stdout
    return json.loads(out.strip().splitlines()[-1])


VIDEO_PROGRAM = os.path.join(BUILD, "frostwhim-video")
VIDEO_READER = os.path.join(BUILD, "tests", "video", "video_file_test")


def video_figures(kind):
    """One MP4 or WebM of the whole show by frostwhim-video under
    /usr/bin/time, then read back by the video file tests for the worst
    offsets of a syllable's first lit frame and a tone's start against their
    moments."""
    folder = tempfile.mkdtemp(prefix="frostwhim-video-bench-")
    path = os.path.join(folder, "show." + kind)
    stats = os.path.join(folder, "time")
    subprocess.run(["/usr/bin/time", "-o", stats, "-f", "%e %U %S %M", VIDEO_PROGRAM, path], check=True,
                   stderr=subprocess.DEVNULL)
    with open(stats) as f:
        elapsed, user, system, peak_kb = f.read().split()[-4:]
    duration = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                     path], stdout=subprocess.PIPE, check=True, text=True).stdout)
    report = subprocess.run([VIDEO_READER, "--gtest_filter=VideoFile.EverySyllable*:VideoFile.Tones*"],
                            stdout=subprocess.PIPE, check=True, text=True,
                            env=dict(os.environ, FROSTWHIM_VIDEO=path, FROSTWHIM_VIDEO_ANSWER="y")).stdout
    syllable = float(re.search(r"worst syllable's first lit frame after its moment: ([\d.]+) ms", report).group(1))
    tone = float(re.search(r"worst tone start against its syllable's frame: ([\d.]+) ms", report).group(1))
    size = os.path.getsize(path)
    subprocess.run(["rm", "-rf", folder], check=True)
    return {"elapsed": float(elapsed), "cpu": float(user) + float(system), "peak_kb": int(peak_kb),
            "duration": duration, "size": size, "syllable_ms": syllable, "tone_ms": tone}


def video_rows(video):
    """The MP4's figures, each beside the WebM's from the same run."""
    mp4, webm = video["mp4"], video["webm"]
    return [
        ["video: time to make the whole show (%.2f s long)" % mp4["duration"],
         "MP4 %.2f s (%.1f x real time)" % (mp4["elapsed"], mp4["duration"] / mp4["elapsed"]),
         "WebM %.2f s (%.1f x)" % (webm["elapsed"], webm["duration"] / webm["elapsed"]),
         "several times faster than real time"],
        ["video: CPU, user + system / peak resident set",
         "MP4 %.1f s / %.0f MB" % (mp4["cpu"], mp4["peak_kb"] / 1024),
         "WebM %.1f s / %.0f MB" % (webm["cpu"], webm["peak_kb"] / 1024), "(what it costs)"],
        ["video: file size", "MP4 %.2f MB" % (mp4["size"] / MB), "WebM %.2f MB" % (webm["size"] / MB),
         "under 16 MB (a mail, a messenger)"],
        ["video: worst syllable's first lit frame after its moment / worst tone start off its syllable's frame",
         "MP4 %.2f / %.2f ms" % (mp4["syllable_ms"], mp4["tone_ms"]),
         "WebM %.2f / %.2f ms" % (webm["syllable_ms"], webm["tone_ms"]), "within one frame (16.67 ms)"],
    ]


def measure_video():
    return {kind: video_figures(kind) for kind in ("mp4", "webm")}


MB = 1024 * 1024


def ms_each(values, digits=1):
    return " / ".join("%+.*f" % (digits, x) for x in values)


def schedule_figures(timing):
    count, total, offsets, credit = timing
    return {"seen": count, "total": total, "worst": max(offsets, key=abs), "median": statistics.median(offsets),
            "credit": credit}


def measure_terminal():
    """The terminal edition's runs: whole shows under /usr/bin/time, the
    schedule floor, the pauses, start-up, and the portable build's runs."""
    # The capture goes to memory where there is a tmpfs: the disk driver
    # writes every buffer, and a real file system's cost for that is the
    # instrument's, not the program's.
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    sound = tempfile.mktemp(prefix="frostwhim-sound-", suffix=".raw", dir=shm)
    output_y, cpu_y, peak_y = full_run(b"y", sound)
    _, cpu_dummy, _ = full_run(b"y")
    output_n, cpu_n, peak_n = full_run(b"n")
    _, _, peak_huge = full_run(b"n", reported_size=(65535, 65535))
    rate, errors, worst_edge = tone_timing(sound)
    os.remove(sound)
    floor, floor_writes = schedule_floor()
    floor_waits, _ = schedule_floor(writes=False)
    starts = runs.start_up_ms(lambda: Terminal(job_control=False), 10)
    pauses = pause_precision()
    portable_output, _, _ = full_run(b"n", program=os.path.join(PORTABLE, "frostwhim"))
    return {
        "schedule": schedule_figures(syllable_timing(output_n)),
        "floor": floor, "floor_writes": floor_writes, "floor_waits": floor_waits,
        "portable": schedule_figures(syllable_timing(portable_output)),
        "pauses": pauses, "portable_pauses": pause_precision(PORTABLE),
        "starts": starts,
        "cpu": {"disk": cpu_y, "dummy": cpu_dummy, "silent": cpu_n},
        "peak_mb": {"sound": peak_y / 1024, "silent": peak_n / 1024, "huge": peak_huge / 1024},
        "bytes": sum(len(d) for _, d in output_y),
        "tones": {"rate": rate, "errors": errors, "edge": worst_edge, "buffer_ms": sound_buffer_frames() / 48},
    }


def terminal_rows(t):
    s, p, tones = t["schedule"], t["portable"], t["tones"]
    loading, errors, buffer_ms = t["loading"], tones["errors"], tones["buffer_ms"]
    rows = [
        ["terminal: credit after the first syllable, off nominal (35755 ms)", "%+.1f ms" % s["credit"],
         "floor %+.1f ms (the wake-ups alone %+.1f)" % (t["floor"], t["floor_waits"]), "within 5 ms"],
        ["terminal: lit characters seen; worst / median off nominal",
         "%d of %d; %+.1f / %+.1f ms" % (s["seen"], s["total"], s["worst"], s["median"]),
         "floor, the same %d writes and waits: credit %+.1f ms" % (t["floor_writes"], t["floor"]),
         "no syllable more than 5 ms off"],
        ["terminal: the portable build's credit; worst / median lit character",
         "%+.1f ms; %+.1f / %+.1f ms (%d of %d seen)" % (p["credit"], p["worst"], p["median"], p["seen"], p["total"]),
         "Linux build %+.1f ms; %+.1f / %+.1f ms" % (s["credit"], s["worst"], s["median"]), "as the Linux build's"],
    ]
    for (ms, times, median, worst), (_, _, p_median, p_worst) in zip(t["pauses"], t["portable_pauses"]):
        rows.append(["terminal: Pause(%d) overshoot, %d pauses: median / worst" % (ms, times),
                     "%.3f / %.3f ms" % (median, worst), "portable build %.3f / %.3f ms" % (p_median, p_worst),
                     "under 0.2 / 1 ms"])
    terms = ", ".join("%s %d" % (term, n) for term, n in t["by_term"].items())
    within = sum(1 for e in errors if abs(e) <= buffer_ms)
    rows += [
        ["terminal: start to the whole title, %d starts: median / worst" % len(t["starts"]),
         "%.1f / %.1f ms" % (statistics.median(t["starts"]), max(t["starts"])),
         "10 more starts (bench/sound_loading.py): %.1f / %.1f ms"
         % (loading["start_up_median_ms"], loading["start_up_worst_ms"]), "under 30 ms"],
        ["terminal: CPU, user + system, over a show with sound",
         "%.3f s (SDL's dummy driver); %.3f s (its disk driver, writing every buffer to a file)"
         % (t["cpu"]["dummy"], t["cpu"]["disk"]), "silent %.3f s" % t["cpu"]["silent"], "under 0.15 s"],
        ["terminal: peak resident set over a show with sound", "%.1f MB" % t["peak_mb"]["sound"],
         "silent %.1f MB" % t["peak_mb"]["silent"], "under 12 MB"],
        ["terminal: peak resident set, silent, the window reported as 65535 x 65535 for a second",
         "%.1f MB" % t["peak_mb"]["huge"], "silent %.1f MB" % t["peak_mb"]["silent"],
         "within a few MB of the silent run"],
        ["terminal: shared libraries mapped in the verse, answered \"n\" / \"y\"",
         "%d (%s) / %d (%s)" % tuple(x for answer in ("n", "y") for x in
                                     (loading[answer]["libraries"], "SDL" if loading[answer]["sdl"] else "no SDL")),
         "peak resident set %.1f / %.1f MB" % (loading["n"]["peak_mb"], loading["y"]["peak_mb"]),
         "no SDL for \"n\""],
        ["terminal: bytes to the terminal over a show with sound, xterm-256color", "%d" % t["bytes"],
         "silent, by TERM: " + terms, "under 20 KB"],
        ["terminal: tone lengths off their notes, at the disk driver's own rate (%.0f Hz): "
         "within one buffer / median size / worst" % tones["rate"],
         "%d of %d / %.1f / %+.1f ms" % (within, len(errors), statistics.median(abs(e) for e in errors),
                                        max(errors, key=abs)),
         "one buffer: %.1f ms" % buffer_ms, "within one buffer"],
        ["terminal: the first tone off its note (SDL loaded and the device opened at the first tone)",
         "%+.1f ms" % errors[0], "the others' worst %+.1f ms" % max(errors[1:], key=abs),
         "within one buffer (%.1f ms)" % buffer_ms],
        ["terminal: loudest sample within 0.5 ms of a silence (full level 0.25)", "%.3f" % tones["edge"],
         "what the 3 ms fade allows there, with 20%% to spare: %.3f" % (0.25 * 0.5 / 3 * 1.2), "within the fade"],
    ]
    return rows


def web_rows(web, terminal):
    s = terminal["schedule"]
    kb = web["transferredKb"]
    one = web["oneFile"]
    site_kb = sum(kb.values())
    return [
        ["browser, Chromium: credit off nominal, %d shows" % len(web["creditOffMs"]),
         "%s ms" % ms_each(web["creditOffMs"]), "terminal %+.1f ms" % s["credit"], "within 5 ms"],
        ["browser, Chromium: the %d screens from the first syllable on, worst / median off nominal, each show"
         % web["screens"],
         " and ".join("%+.1f / %+.1f" % (w, m) for w, m in zip(web["worstOffMs"], web["medianOffMs"])) + " ms",
         "terminal %+.1f / %+.1f ms" % (s["worst"], s["median"]), "no syllable more than 5 ms off"],
        ["browser, Chromium: main thread busy over a show (its tasks' durations), each show",
         "%s s" % " / ".join("%.2f" % (x / 1000) for x in web["mainThreadBusyMs"]), "", "under 0.3 s"],
        ["browser, Chromium: load from 127.0.0.1 to the whole title, %d loads: median / worst"
         % web["loadMs"]["runs"], "%.1f / %.1f ms" % (web["loadMs"]["median"], web["loadMs"]["worst"]),
         "the one file from disk: %.1f / %.1f ms" % (one["loadMs"]["median"], one["loadMs"]["worst"]),
         "under 200 ms"],
        ["browser: what a static host sends, gzip -9: JS + wasm",
         "%.1f KB (JS %.1f, wasm %.1f)" % (kb["js"] + kb["wasm"], kb["js"], kb["wasm"]),
         "HTML + CSS %.1f KB" % kb["html+css"], "under 150 KB"],
        ["browser: the one file (frostwhim.html): size / gzip -9", "%.1f / %.1f KB" % (one["kb"], one["gzipKb"]),
         "the site, gzip -9: %.1f KB" % site_kb, "(as small as the site)"],
    ]


def measure_engines():
    """bench/web_bench.mjs --engines: its table, one row an engine."""
    out = subprocess.run(["node", os.path.join(ROOT, "bench", "web_bench.mjs"), "--engines"], stdout=subprocess.PIPE,
                         check=True, text=True, cwd=ROOT).stdout
    lines = [line for line in out.splitlines() if line.startswith("|") and not line.startswith("|---")]
    cells = [[cell.strip() for cell in line.strip().strip("|").split("|")] for line in lines]
    return {"header": cells[0] if cells else [], "engines": cells[1:], "raw": out}


def engine_rows(engines, terminal):
    """One row a column of web_bench's table, the engines side by side; the
    terminal's figure beside it where there is one to hold it against."""
    header, measured = engines["header"], engines["engines"]
    if not header:
        return [["browser, each engine", "not understood: %s" % engines["raw"].strip()[:200], "", ""]]
    s = terminal["schedule"] if terminal else None
    rows = []
    for i, what in enumerate(header[1:], start=1):
        found = "; ".join("%s %s" % (row[0], row[i]) for row in measured if not row[1].startswith("skipped"))
        skipped = "; ".join("%s %s" % (row[0], row[1]) for row in measured if row[1].startswith("skipped"))
        beside, target = "", ""
        if "load" in what or "from disk" in what:
            target = "under 200 ms"
        elif "credit" in what:
            beside, target = ("terminal %+.1f ms" % s["credit"]) if s else "", "within 5 ms"
        elif "worst" in what:
            beside, target = ("terminal %+.1f ms" % s["worst"]) if s else "", "no syllable more than 5 ms off"
        rows.append(["browser, each engine: " + what, found + ("; " + skipped if skipped else ""), beside, target])
    return rows


def measure():
    started = doc_table.machine()
    load = doc_table.LoadWatch()
    print("Running the shows (about twenty minutes)...", file=sys.stderr)
    terminal = measure_terminal()
    web = web_figures()
    terminal["loading"] = sound_loading.figures()
    terminal["by_term"] = terminal_bytes.figures()
    windows = windows_bench.figures(syllable_timing)
    video = measure_video()
    dos = dos_bench.figures()
    engines = measure_engines()
    return {"machine": doc_table.finished(started, load.stop()), "terminal": terminal, "web": web, "engines": engines,
            "video": video, "windows": windows, "dos": dos}


def all_rows(f):
    return (terminal_rows(f["terminal"]) + web_rows(f["web"], f["terminal"]) + engine_rows(f["engines"], f["terminal"])
            + video_rows(f["video"]) + windows_bench.rows(f["windows"], f["terminal"]) + dos_bench.rows(f["dos"]))


# The last whole run's figures, so that the table can be written again
# without measuring again (--table-again).
FIGURES = os.path.join(BUILD, "bench-figures.json")


def main(again):
    if again:
        with open(FIGURES) as f:
            figures = json.load(f)
    else:
        figures = measure()
        with open(FIGURES, "w") as f:
            json.dump(figures, f)
    table = doc_table.render(figures["machine"], all_rows(figures))
    print(table)
    doc_table.write(table)
    print("\nWritten at the top of %s." % os.path.relpath(doc_table.DOC, ROOT), file=sys.stderr)


def print_rows(rows):
    print("\n".join(doc_table.lines(rows)))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The benchmark: every edition's figures, written as the table at the "
                                                 "top of docs/benchmarks.md; or one edition's rows, printed.")
    only = parser.add_mutually_exclusive_group()
    only.add_argument("--video", action="store_true", help="the video edition's rows alone")
    only.add_argument("--windows", action="store_true", help="the Windows edition's rows alone, under Wine")
    only.add_argument("--dos", action="store_true", help="the DOS edition's rows alone, under DOSBox")
    only.add_argument("--table-again", action="store_true",
                      help="the table written again from the last whole run's figures (build/bench-figures.json)")
    arguments = parser.parse_args()
    if arguments.video:
        print_rows(video_rows(measure_video()))
    elif arguments.dos:
        print_rows(dos_bench.rows(dos_bench.figures()))
    elif arguments.windows:
        print_rows(windows_bench.rows(windows_bench.figures(syllable_timing)))
    else:
        main(arguments.table_again)
