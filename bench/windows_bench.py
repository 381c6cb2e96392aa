"""The Windows edition's figures under Wine (run by bench.py): the .exe's
size, its start to the whole title, and its schedule against the nominal
one, read off the terminal that Wine's console draws on. Wine's own costs
are in these figures: each console call is a round trip to Wine's console
process, which then writes to the terminal. The CPU rows: the program's
process (user + system, /usr/bin/time around Wine's loader) and Wine's
server (its /proc figures before and after), over one show answered "y"
(the sound into ALSA's file output) and one answered "n"."""

import os
import shutil
import statistics
import tempfile

import audio
import prefix
import runs
import schedule
import wine
from winsound import merge_notes_of_one_pitch, sound_home, wav_samples
from winterm import WINE_START_SECONDS, WineTerminal

WHITE_ON_TERMINAL = 15  # Wine's console sends the PC's white as bright white


def figures(syllable_timing, show_runs=3):
    size = os.path.getsize(wine.PROGRAM)
    prefix.make()
    try:
        starts = runs.start_up_ms(WineTerminal, 5, WINE_START_SECONDS, rest_s=0.5)
        schedules = []
        for _ in range(show_runs):
            output, _ = runs.whole_show(WineTerminal(), b"n", start_timeout_s=WINE_START_SECONDS)
            schedules.append(syllable_timing(output, white=WHITE_ON_TERMINAL))
        cpu = {}
        for answer in (b"y", b"n"):
            cpu[answer.decode()], samples = measured_show(answer)
            if answer == b"y":
                tones = tone_errors(samples)
    finally:
        prefix.stop()
    return {"size": size, "starts": starts, "schedules": schedules, "tones": tones, "cpu": cpu}


def cpu_seconds(pid):
    """User + system CPU of process `pid` so far, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def server_pid():
    """The prefix's Wine server: it works in a folder named for the prefix's
    device and inode."""
    st = os.stat(wine.PREFIX)
    folder = "server-%x-%x" % (st.st_dev, st.st_ino)
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.path.basename(os.readlink("/proc/%s/cwd" % entry)) == folder:
                return int(entry)
        except OSError:
            pass  # gone, or not ours
    raise RuntimeError("no Wine server for " + wine.PREFIX)


def measured_show(answer):
    """One whole show answered `answer`, its sound through Wine's ALSA driver
    into ALSA's file output: (CPU seconds of the program, of Wine's server)
    and the samples heard."""
    home = tempfile.mkdtemp(prefix="frostwhim-wine-bench-")
    try:
        capture = sound_home(home, "show.wav")
        times = os.path.join(home, "time")
        server = server_pid()
        server_before = cpu_seconds(server)
        t = WineTerminal(sound_home=home, argv=["/usr/bin/time", "-o", times, "-f", "%U %S", wine.WINE, wine.PROGRAM])
        runs.whole_show(t, answer, start_timeout_s=WINE_START_SECONDS)
        server_s = cpu_seconds(server) - server_before
        with open(times) as f:
            user, system = f.read().split()[-2:]
        samples = wav_samples(capture)[0] if os.path.exists(capture) else None
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return (float(user) + float(system), server_s), samples


def tone_errors(samples):
    """Each tone heard against its note: (length off, start off), in ms;
    the starts counted from the second tone's (the first starts when the
    device is open)."""
    heard = [x for x in merge_notes_of_one_pitch(audio.segments(samples)) if x[0] == "tone"]
    wanted = schedule.tones()
    lengths = [(got[2] - got[1]) * 1000 / audio.RATE - length for got, (_, length, _) in zip(heard, wanted)]
    starts = [(got[1] - heard[1][1]) * 1000 / audio.RATE - (start - wanted[1][0])
              for got, (start, _, _) in zip(heard[2:], wanted[2:])]
    return lengths, starts


def rows(found, terminal=None):
    """The table's rows; beside them the terminal edition's figures from the
    same run, where there are some."""
    errors, starts = found["tones"]
    s = terminal["schedule"] if terminal else None
    schedules = [(count, total, max(offsets, key=abs), statistics.median(offsets), credit)
                 for count, total, offsets, credit in found["schedules"]]
    (y_program, y_server), (n_program, n_server) = found["cpu"]["y"], found["cpu"]["n"]
    return [
        ["Windows: frostwhim.exe (static, stripped), size", "%.0f KB" % (found["size"] / 1024), "",
         "one file, no DLL of its own"],
        ["Windows under Wine: start to the whole title, %d starts: median / worst" % len(found["starts"]),
         "%.0f / %.0f ms" % (statistics.median(found["starts"]), max(found["starts"])),
         "terminal %.1f / %.1f ms" % (statistics.median(terminal["starts"]), max(terminal["starts"]))
         if terminal else "", "(Wine's start, its server running)"],
        ["Windows under Wine: credit off nominal, %d silent shows" % len(schedules),
         "%s ms" % " / ".join("%+.1f" % x[4] for x in schedules),
         "terminal %+.1f ms; floor %+.1f ms" % (s["credit"], terminal["floor"]) if s else "",
         "within 5 ms, as the terminal's"],
        ["Windows under Wine: lit characters seen; worst (median) off nominal, each show",
         "%s of %d; %s ms" % (" / ".join("%d" % x[0] for x in schedules), schedules[0][1],
                              " / ".join("%+.1f (%+.1f)" % (x[2], x[3]) for x in schedules)),
         "terminal %+.1f (%+.1f) ms" % (s["worst"], s["median"]) if s else "", "no syllable more than 5 ms off"],
        ["Windows under Wine: %d tones through ALSA's file output: the first off its note (the device opened at "
         "the first tone) / the others' lengths, median / worst" % len(errors),
         "%+.1f / %+.1f / %+.1f ms" % (errors[0], statistics.median(errors[1:]), max(errors[1:], key=abs)),
         "terminal: the first %+.1f, the others' worst %+.1f ms"
         % (terminal["tones"]["errors"][0], max(terminal["tones"]["errors"][1:], key=abs)) if terminal else "",
         "within one buffer (10 ms)"],
        ["Windows under Wine: the same tones' starts after the second tone's, off their notes': median / worst",
         "%+.1f / %+.1f ms" % (statistics.median(starts), max(starts, key=abs)), "", "(the show's own lateness)"],
        ["Windows under Wine: CPU, user + system, the program / Wine's server: a show with sound; silent",
         "%.2f / %.2f s; %.2f / %.2f s" % (y_program, y_server, n_program, n_server),
         "terminal %.3f s (dummy driver); %.3f s" % (terminal["cpu"]["dummy"], terminal["cpu"]["silent"])
         if terminal else "", "(Wine's audio threads wake every 10 ms)"],
    ]
