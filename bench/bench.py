"""The benchmark: keeps the show time like the hardware did, costs nothing
while it waits, and sends little to the terminal? Prints a table of figures.
Run with `make bench`, or `bench/run --video` / `bench/run --windows` for
one edition's rows (bench/run builds what it needs and puts the tests'
helpers, tests/python and tests/windows, on PYTHONPATH)."""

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


def print_video_figures():
    for kind, target in (("mp4", "under 3 MB"), ("webm", "(no target)")):
        v = video_figures(kind)
        print("| video, %s: time to make the whole show / its length (ratio) | %.2f s / %.2f s (%.1f x real time) | several times faster than real time |"
              % (kind.upper(), v["elapsed"], v["duration"], v["duration"] / v["elapsed"]))
        print("| video, %s: CPU, user + system / peak resident set | %.2f s / %.0f MB | (what it costs) |"
              % (kind.upper(), v["cpu"], v["peak_kb"] / 1024))
        print("| video, %s: file size | %.2f MB | %s |" % (kind.upper(), v["size"] / 1e6, target))
        print("| video, %s: worst syllable's first lit frame after its moment / worst tone start off its syllable's frame | %.2f / %.2f ms | within one frame (16.67 ms) |"
              % (kind.upper(), v["syllable_ms"], v["tone_ms"]))


def main():
    print("Running the show eight times (about six minutes)...", file=sys.stderr)
    # The capture goes to memory where there is a tmpfs: the disk driver
    # writes every buffer, and a real file system's cost for that is the
    # instrument's, not the program's.
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    sound = tempfile.mktemp(prefix="frostwhim-sound-", suffix=".raw", dir=shm)
    output_y, cpu_y, peak_y = full_run(b"y", sound)
    _, cpu_dummy, _ = full_run(b"y")
    output_n, cpu_n, peak_n = full_run(b"n")
    _, _, peak_huge = full_run(b"n", reported_size=(65535, 65535))
    count, total, offsets, credit_error = syllable_timing(output_n)
    bytes_sent = sum(len(d) for _, d in output_y)
    rate, errors, worst_edge = tone_timing(sound)
    os.remove(sound)
    floor, floor_writes = schedule_floor()
    floor_waits, _ = schedule_floor(writes=False)
    starts = runs.start_up_ms(lambda: Terminal(job_control=False), 10)
    pauses = pause_precision()
    portable_output, _, _ = full_run(b"n", program=os.path.join(PORTABLE, "frostwhim"))
    portable_count, _, portable_offsets, portable_credit = syllable_timing(portable_output)
    portable_pauses = pause_precision(PORTABLE)
    web = web_figures()
    loading = sound_loading.figures()
    per_terminal = terminal_bytes.figures()
    windows = windows_bench.figures(syllable_timing)

    buffer_ms = sound_buffer_frames() / 48  # at 48 kHz
    print("| figure | measured | target |")
    print("|---|---|---|")
    print("| schedule: credit after the first syllable, off nominal 35755 ms | %+.1f ms | within 5 ms |" % credit_error)
    print("| schedule: lit characters seen / worst offset from nominal | %d of %d / %+.1f ms (median %+.1f) | no syllable more than 5 ms off |"
          % (count, total, max(offsets, key=abs), statistics.median(offsets)))
    print("| web page, schedule: credit after the first syllable, off nominal 35755 ms, 2 runs (terminal edition above: %+.1f) | %s ms | within 5 ms |"
          % (credit_error, " / ".join("%+.1f" % x for x in web["creditOffMs"])))
    print("| web page, schedule: worst / median offset of the %d screens from the first syllable on, 2 runs (terminal: %+.1f / %+.1f) | %s ms | no syllable more than 5 ms off |"
          % (web["screens"], max(offsets, key=abs), statistics.median(offsets),
             " and ".join("%+.1f / %+.1f" % (w, m) for w, m in zip(web["worstOffMs"], web["medianOffMs"]))))
    print("| web page, load from 127.0.0.1 to the whole title drawn, %d runs: median / worst | %.1f / %.1f ms | under 200 ms |"
          % (web["loadMs"]["runs"], web["loadMs"]["median"], web["loadMs"]["worst"]))
    kb = web["transferredKb"]
    print("| web page, gzip-compressed: JS + wasm (HTML + CSS apart, font apart) | %.1f KB (%.1f + %.1f; %.1f) | under 150 KB |"
          % (kb["js"] + kb["wasm"], kb["js"], kb["wasm"], kb["html+css"]))
    print("| web page, main-thread busy time over the whole show, 2 runs | %s s | under 0.3 s |"
          % " / ".join("%.2f" % (x / 1000) for x in web["mainThreadBusyMs"]))
    one = web["oneFile"]
    print("| web page in one file (frostwhim.html): size / gzip-compressed | %.1f / %.1f KB | (as small as the site) |"
          % (one["kb"], one["gzipKb"]))
    print("| web page in one file, opened from disk to the whole title, 10 runs: median / worst | %.1f / %.1f ms | under 200 ms |"
          % (one["loadMs"]["median"], one["loadMs"]["worst"]))
    print("| schedule floor: the same %d writes and waits by the cheapest program, credit off nominal / waits alone | %+.1f / %+.1f ms | (what this machine allows) |"
          % (floor_writes, floor, floor_waits))
    print("| schedule, portable build: credit off nominal / lit characters seen / worst offset | %+.1f ms / %d of %d / %+.1f ms (median %+.1f) | as the Linux build's |"
          % (portable_credit, portable_count, total, max(portable_offsets, key=abs), statistics.median(portable_offsets)))
    for (ms, times, median, worst), (_, _, p_median, p_worst) in zip(pauses, portable_pauses):
        print("| Pause(%d) overshoot, %d pauses: median / worst | %.3f / %.3f ms | under 0.2 / 1 ms |" % (ms, times, median, worst))
        print("| Pause(%d) overshoot, portable build: median / worst | %.3f / %.3f ms | under 0.2 / 1 ms |" % (ms, p_median, p_worst))
    print("| start-up to the whole title, %d runs: median / worst | %.1f / %.1f ms | under 30 ms |"
          % (len(starts), statistics.median(starts), max(starts)))
    print("| CPU, user + system, full run with sound (disk driver / dummy driver) / silent | %.3f / %.3f / %.3f s | under 0.15 s |"
          % (cpu_y, cpu_dummy, cpu_n))
    print("| peak resident set, full run with sound / silent | %.1f / %.1f MB | under 12 MB |" % (peak_y / 1024, peak_n / 1024))
    print("| peak resident set, silent run with the window reported as 65535 x 65535 for a second | %.1f MB | within a few MB of the silent run |"
          % (peak_huge / 1024))
    print("| bytes to the terminal, full run at 80 x 25 | %d | under 20 KB |" % bytes_sent)
    for answer in ("n", "y"):
        print("| answered \"%s\": peak resident set over the show / shared libraries mapped in the verse (SDL among them) | %.1f MB / %d (%s) | no SDL for \"n\" |"
              % (answer, loading[answer]["peak_mb"], loading[answer]["libraries"], "yes" if loading[answer]["sdl"] else "no"))
    print("| start-up to the whole title, sound_loading's own 10 runs: median / worst | %.1f / %.1f ms | under 30 ms |"
          % (loading["start_up_median_ms"], loading["start_up_worst_ms"]))
    print("| first tone against its note (SDL loaded and the device opened at the first tone) | %+.1f ms | within one buffer (%.1f ms) |"
          % (errors[0], buffer_ms))
    print("| bytes to the terminal, silent run, by TERM | %s | under 20 KB |"
          % ", ".join("%s %d" % (term, n) for term, n in per_terminal.items()))
    within = sum(1 for e in errors if abs(e) <= buffer_ms)
    print("| tone lengths against their notes, at the driver's own rate (%.0f Hz): within one buffer / median / worst | %d of %d / %.1f / %+.1f ms | within one buffer (%.1f ms) |"
          % (rate, within, len(errors), statistics.median(abs(e) for e in errors), max(errors, key=abs), buffer_ms))
    print("| loudest sample in the first and last 0.5 ms of any tone | %.3f (full level %.2f) | no step the 3 ms ramp does not allow (%.3f) |"
          % (worst_edge, 0.25, 0.25 * 0.5 / 3 * 1.2))
    print_video_figures()
    windows_bench.print_rows(windows)
    dos_bench.print_rows(dos_bench.figures())


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="The benchmark's table of figures: every edition's rows, "
                                                 "or one edition's.")
    only = parser.add_mutually_exclusive_group()
    only.add_argument("--video", action="store_true", help="the video edition's rows alone")
    only.add_argument("--windows", action="store_true", help="the Windows edition's rows alone, under Wine")
    only.add_argument("--dos", action="store_true", help="the DOS edition's rows alone, under DOSBox")
    arguments = parser.parse_args()
    if arguments.video:
        print_video_figures()
    elif arguments.dos:
        dos_bench.print_rows(dos_bench.figures())
    elif arguments.windows:
        windows_bench.print_rows(windows_bench.figures(syllable_timing))
    else:
        main()
