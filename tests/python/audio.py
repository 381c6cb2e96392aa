"""Reads back what SDL's disk driver wrote: the tones, their pitches and
lengths, and the silences between them."""

import array

RATE = 48000
PC_TIMER_HZ = 1193181


def pc_pitch(hz):
    return PC_TIMER_HZ / (PC_TIMER_HZ // hz)


def samples(path):
    """The float samples SDL's disk driver wrote."""
    with open(path, "rb") as f:
        data = f.read()
    out = array.array("f")
    out.frombytes(data[: len(data) // 4 * 4])
    return out


def segments(s, shortest_ms=15):
    """The capture as ("silence", start, end) and ("tone", start, end, hz)
    runs, in samples, from the first sound on. A tone ends where the pitch
    changes by more than 2% or where silence of 2 ms or more begins."""
    periods = []  # (start sample, length in samples) of each period
    last = None
    for i in range(1, len(s)):
        if s[i - 1] < 0 <= s[i]:
            at = i - 1 + s[i - 1] / (s[i - 1] - s[i])
            if last is not None and at - last < RATE / 50:  # not across a silence
                periods.append((last, at - last))
            last = at
    out = []
    zero_run = 0
    silence_from = None
    for i, value in enumerate(s):
        if value == 0.0:
            zero_run += 1
            if zero_run == RATE // 500:
                silence_from = i - zero_run + 1
        else:
            if silence_from is not None:
                out.append(["silence", silence_from, i])
            silence_from = None
            zero_run = 0
    if silence_from is not None:
        out.append(["silence", silence_from, len(s)])
    # Tones fill what lies between the silences, split where the pitch moves.
    tones = []
    current = None
    for start, length in periods:
        hz = RATE / length
        if current and abs(hz - current[3]) / current[3] < 0.02 and start - current[2] < RATE // 500:
            current[2] = start + length
            current[4] += 1
            current[3] += (hz - current[3]) / current[4]
        else:
            if current:
                tones.append(current)
            current = ["tone", start, start + length, hz, 1]
    if current:
        tones.append(current)
    shortest = RATE * shortest_ms // 1000
    merged = sorted([t[:4] for t in tones if t[2] - t[1] >= shortest] + [x for x in out if x[2] - x[1] >= shortest],
                    key=lambda x: x[1])
    first_sound = next((i for i, x in enumerate(merged) if x[0] == "tone"), len(merged))
    return merged[first_sound:]


def expected(tone_list):
    """The same shape from the nominal schedule: tones and the rests between."""
    out = []
    for i, (start, length, hz) in enumerate(tone_list):
        if i and start > tone_list[i - 1][0] + tone_list[i - 1][1]:
            previous_end = tone_list[i - 1][0] + tone_list[i - 1][1]
            out.append(("silence", previous_end, start))
        out.append(("tone", start, start + length, hz))
    return out


def check_pitches(test, heard, wanted):
    """Every tone at the PC timer's pitch and every rest where the score has
    one, then the silence after the last: the segments heard against those
    expected from the schedule, as a unittest case asserts them."""
    test.assertEqual([x[0] for x in heard], [x[0] for x in wanted] + ["silence"])
    for got, want in zip(heard, wanted):
        if want[0] == "tone":
            test.assertAlmostEqual(got[3], pc_pitch(want[3]), delta=want[3] * 0.01, msg="tone at %d ms" % want[1])


def check_performance(test, heard, wanted):
    """The pitches and rests as check_pitches has them, each run about as
    long as its note."""
    check_pitches(test, heard, wanted)
    for got, want in zip(heard, wanted):
        # Lengths as a check that the right runs were paired; the benchmark
        # measures them properly.
        length_ms = (got[2] - got[1]) * 1000 / RATE
        test.assertAlmostEqual(length_ms, want[2] - want[1], delta=0.1 * (want[2] - want[1]) + 15,
                               msg="%s at %d ms" % (want[0], want[1]))
