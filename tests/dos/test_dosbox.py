"""FROSTWHI.COM under DOSBox's DOS, recorded by DOSBox's capture in emulated
time: the screens of every Pause in order, read back through the VGA
raster, and the scenes as the golden screens have them; every syllable's
first frame on the schedule; the speaker's pitches and lengths against the
score; the answer typed or from a file (the empty-line rule included); the
exit code; Ctrl-C at the prompt and mid-show, which DOSBox's DOS leaves to
the program; the keys typed during the show, which must not reach DOS's
prompt; and the PC's clock, which the show must not set back."""

import array
import unittest

import audio
import dosbox_pc
import schedule
from goldens import PROMPT, PROMPT_ROW
from terminal import Cell, differences, load_golden
from test_qemu import virtual_screens

R = dosbox_pc.RATE
PIT_HZ = 1193182


def missing():
    return dosbox_pc.missing()


def speaker(samples, reach_ms=3):
    """The capture's speaker with its rests made silent: DOSBox holds the
    cone at one level while the gate is shut, so only the samples within
    a few ms of an edge are kept, the rest set to 0."""
    peak = max(abs(x) for x in samples)
    reach = R * reach_ms // 1000
    out = array.array("f", bytes(4 * len(samples)))
    kept_to = 0
    for i in range(1, len(samples)):
        if abs(samples[i] - samples[i - 1]) > 0.1 * peak:
            for j in range(max(i - reach, kept_to), min(i + reach, len(samples))):
                out[j] = samples[j]
            kept_to = min(i + reach, len(samples))
    return out


def tones_heard(samples):
    """audio.segments of the speaker, where a tone that starts again on the
    same pitch (the timer's count restarted between two notes, or the
    speaker off for the moment the PC takes to draw the next syllable: a
    dip of a few samples in DOSBox's square wave, which runs on while the
    gate is shut) and the click of a tone's first edge are one tone."""
    segments = list(audio.segments(speaker(samples)))
    joined = []
    for i, x in enumerate(segments):
        before = joined[-1] if joined else None
        after = segments[i + 1] if i + 1 < len(segments) else None
        if (x[0] == "silence" and before and after and before[0] == "tone" and after[0] == "tone"
                and x[2] - x[1] < R * 30 // 1000 and abs(after[3] - before[3]) < 0.01 * after[3]):
            continue  # the gap goes; the next tone joins the one before below
        joined.append(x)
    out = []
    for x in joined:
        last = out[-1] if out else None
        adjacent = last and last[0] == "tone" and x[0] == "tone" and x[1] - last[2] < R * 30 // 1000
        if adjacent and (abs(x[3] - last[3]) < 0.01 * x[3] or last[2] - last[1] < R * 25 // 1000):
            out[-1] = ["tone", last[1], x[2], x[3]]
        else:
            out.append(list(x))
    return out


def same_screen(cells, want):
    """The capture's cells (glyph, foreground, background) against the
    recording console's (glyph, attribute); a blank's foreground unseen."""
    for row, want_row in zip(cells, want):
        for (glyph, fg, bg), (want_glyph, attribute) in zip(row, want_row):
            if glyph != want_glyph or bg != attribute >> 4 or (glyph != " " and fg != attribute & 15):
                return False
    return True


class DosboxTest(unittest.TestCase):
    def show(self, answer, **how):
        run = dosbox_pc.Run(**how)
        self.addCleanup(run.close)
        self.assertEqual(run.exit_code, 0)
        self.assertIsNotNone(run.capture, "no capture")
        screens = run.screens()
        # Every Pause's screen, in order, on frames read cell for cell.
        wanted = virtual_screens(answer)
        at = []
        for index, _, unread, cells in screens:
            while len(at) < len(wanted) and same_screen(cells, wanted[len(at)][1]):
                self.assertEqual(unread, 0)
                at.append(index)
        self.assertEqual(len(at), len(wanted), "pause %d's screen never shown" % (len(at) + 1))
        return run, screens

    def assertScenesAreGolden(self, screens):
        def rows(cells):
            return [[Cell(g, fg, bg, False) for g, fg, bg in row] for row in cells]
        # The first whole frame of each: a frame can show a screen half redrawn.
        verse = next(cells for _, _, unread, cells in screens
                     if not unread and "▓▓" in "".join(c[0] for c in cells[22]))
        self.assertEqual(differences(rows(verse), load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        chorus = next(cells for _, _, unread, cells in screens
                      if not unread and "Merry Christmas!!" in "".join(c[0] for c in cells[4]))
        self.assertEqual(differences(rows(chorus), load_golden("chorus_scene.txt"), lyric_rows=(16, 17, 18, 19),
                                     lyric_variants=(("fun is is", "fun it is"),)), [])

    def assertSyllablesOnTime(self, screens):
        # A lit blank looks as it did in dark gray: the letters tell the time.
        lit = [x for x in schedule.syllable_characters()[0] if x[3] != " "]
        first = {}
        for index, _, _, cells in screens:
            for ms, column, row, char in lit:
                key = (column, row, ms)
                glyph, fg, _ = cells[row - 1][column - 1]
                if key not in first and glyph == char and fg == 15:
                    first[key] = index
        start = first[(lit[0][1], lit[0][2], lit[0][0])]
        for ms, column, row, char in lit:
            shown_ms = (first[(column, row, ms)] - start) * 1000 / dosbox_pc.FPS
            # A frame is 14 ms, and the time the emulated PC takes to draw
            # the chorus's picture comes on top of the schedule's.
            self.assertAlmostEqual(shown_ms, ms, delta=45, msg="%r at %d,%d" % (char, column, row))

    def test_the_show_answered_y_on_the_keyboard(self):
        run, screens = self.show("y\r", typed=("y", "Return"))
        self.assertScenesAreGolden(screens)
        self.assertSyllablesOnTime(screens)
        samples = run.samples()
        heard = tones_heard(samples)
        wanted = audio.expected(schedule.tones())
        audio.check_performance(self, heard, wanted)
        # The first note at its pitch from its first edge, whole: DOSBox's
        # speaker takes a new count only at the end of the period under way,
        # so a channel set up with another count would start it on a part
        # period of that one (65536: 19 ms at 53 Hz).
        first = next(iter(audio.segments(speaker(samples))))
        self.assertEqual(first[0], "tone")
        self.assertAlmostEqual(first[3], wanted[0][3], delta=0.01 * wanted[0][3])
        self.assertAlmostEqual((first[2] - first[1]) * 1000 / R, wanted[0][2] - wanted[0][1], delta=5)
        start = heard[0][1]
        for got, want in zip(heard, wanted):
            # As the syllables: the chorus's picture takes the PC its time.
            self.assertAlmostEqual((got[1] - start) * 1000 / R, want[1], delta=45, msg="%s at %d ms" % (want[0], want[1]))

    def test_the_show_answered_n_from_a_file_keeps_the_pcs_clock(self):
        # TICKS.COM beeps just after a BIOS tick before and after the show
        # and says which tick: the capture's emulated time between the two
        # beeps is what the BIOS's clock must have counted.
        run, screens = self.show("n\r", answer_file=b"n\r\n", clock=True)
        self.assertSyllablesOnTime(screens)
        beeps = [x for x in tones_heard(run.samples()) if x[0] == "tone"]
        self.assertEqual([round(x[3]) for x in beeps], [500, 500], "only the two beeps")
        elapsed_ms = (beeps[1][1] - beeps[0][1]) * 1000 / R
        counted_ms = (run.ticks[1] - run.ticks[0]) * 65536 * 1000 / PIT_HZ
        # Each beep starts on its own count at its tick and is heard from
        # its first whole period, within about a millisecond of it: the two
        # agree to a millisecond or two, where a tick count restarted at a
        # change of the timer's mode would cost up to a tick (55 ms).
        self.assertAlmostEqual(counted_ms, elapsed_ms, delta=5)

    def test_an_empty_answer_line_is_a_silent_show_after_one_more_line(self):
        # The empty line gives 13, once the next line ("y", which does not
        # count) is read; the file's last line has no line end.
        # (Read from a file, the answer is on the screen for less than a frame.)
        run, _ = self.show("\ry\r", answer_file=b"\r\ny")
        self.assertEqual([x for x in tones_heard(run.samples()) if x[0] == "tone"], [])

    def broken_off(self, typed):
        """A run ended by a Ctrl-C typed on the emulated keyboard: exit code
        255, no key left for DOS, and the last screen with the "^C" and the
        frame where it came."""
        run = dosbox_pc.Run(typed=typed)
        self.addCleanup(run.close)
        self.assertEqual(run.exit_code, 255)
        self.assertEqual(run.keys_left, 0)
        screens = run.screens()
        last = screens[-1][3]
        rows = ["".join(c[0] for c in row) for row in last]
        row = next((r for r, text in enumerate(rows) if "^C" in text), None)
        self.assertIsNotNone(row, "no ^C on the last screen:\n" + "\n".join(rows))
        column = rows[row].index("^C")
        frame = next(index for index, _, _, cells in screens if "^C" in "".join(c[0] for c in cells[row]))
        return run, last, (column, row), frame

    def test_ctrl_c_at_the_prompt_stops_the_show(self):
        _, last, (column, row), _ = self.broken_off(("ctrl+c",))
        self.assertEqual(row, PROMPT_ROW - 1)
        self.assertEqual("".join(c[0] for c in last[row]).rstrip(), PROMPT + "^C")
        self.assertEqual(column, len(PROMPT))

    def test_ctrl_c_mid_show_stops_it_at_the_next_syllable(self):
        # Some seconds into the verse.
        run, last, (column, row), frame = self.broken_off(("y", "Return", 6, "ctrl+c"))
        # "^C" in the show's white on the board, over the words' dark gray,
        # where the next syllable began.
        self.assertIn(row + 1, (5, 6, 7, 8, 16, 17, 18, 19))
        self.assertEqual([c[1] for c in last[row][column:column + 2]], [15, 15])
        # The speaker silent from there on, and the show broken off before
        # its end.
        tones = [x for x in tones_heard(run.samples()) if x[0] == "tone"]
        self.assertTrue(tones, "no tone before the break")
        self.assertLess(len(tones), sum(1 for w in audio.expected(schedule.tones()) if w[0] == "tone"))
        self.assertLessEqual(tones[-1][2] * 1000 / R, frame * 1000 / dosbox_pc.FPS + 30)

    def test_keys_typed_during_the_show_are_left_to_no_one(self):
        # "dir" and Enter typed mid-show would run at DOS's prompt.
        run, _ = self.show("n\r", typed=("n", "Return", 5, "d", "i", "r", "Return"))
        self.assertEqual(run.keys_left, 0)


if __name__ == "__main__":
    unittest.main()
