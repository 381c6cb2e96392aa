"""FROSTWHI.COM under QEMU on the loader that stands in for DOS: the screen's
memory at every Pause, cell for cell, against the screens the show gives on
the recording console; Ctrl-Break at the prompt and in the middle of a note
through the BIOS's own Ctrl-Break; and what the program leaves behind."""

import re
import subprocess
import time
import unittest

import qemu_pc
import schedule

PAUSE = "frostwhim::dos::DosConsole::Pause"
KEY_READ = "frostwhim::dos::DosConsole::Keys::NextKey"
WHITE_ON_BLACK, LIGHT_GRAY_ON_BLACK = 0x0F, 0x07
# What a clean end leaves: the break vector and every other as they were,
# the speaker off, channel 0 back in the BIOS's square-wave mode, no key
# waiting.
LEFT_AS_FOUND = {"vectors": "0000", "speaker": "00", "timer-mode": "03", "keys": "0000"}


def missing():
    return qemu_pc.missing()


def virtual_screens(answer):
    """The screen at every Pause of the show on the recording console:
    ((column, row), 25 rows of 80 (character, attribute))."""
    out = subprocess.run([schedule.VIRTUAL_SHOW, "--screens", answer], stdout=subprocess.PIPE, check=True).stdout
    lines = out.decode("ascii").splitlines()
    screens = []
    for i in range(0, len(lines), 26):
        _, column, row = lines[i].split()
        cells = [[(chr(int(line[k:k + 4], 16)), int(line[k + 4:k + 6], 16)) for k in range(0, 480, 6)]
                 for line in lines[i + 1:i + 26]]
        screens.append(((int(column), int(row)), cells))
    return screens


def as_text(cells):
    """The screen's memory as (character, attribute), the glyphs in Unicode."""
    return [[(bytes([glyph]).decode("cp437"), attribute) for glyph, attribute in row] for row in cells]


def cell_differences(got, want):
    return ["row %d column %d: want %r %02X, got %r %02X" % (r + 1, c + 1, want[r][c][0], want[r][c][1],
                                                          got[r][c][0], got[r][c][1])
            for r in range(25) for c in range(80) if got[r][c] != want[r][c]]


class QemuTest(unittest.TestCase):
    def start(self):
        pc = qemu_pc.Pc()
        self.addCleanup(pc.close)
        return pc

    def assertLeftAsFound(self, report, exit_code):
        self.assertEqual(report.get("exit"), exit_code, report)
        self.assertEqual({key: report.get(key) for key in LEFT_AS_FOUND}, LEFT_AS_FOUND)

    def test_every_pause_shows_the_screen_cell_for_cell(self):
        pc = self.start()
        pc.break_at(qemu_pc.symbol(PAUSE))
        seen = []
        self.assertTrue(pc.run_to_break(30), "no first pause")
        seen.append(pc.screen())
        # Typed during the title's pause: the BIOS keeps the keys for the prompt.
        pc.resume()
        pc.keys("y", "ret")
        while pc.wait_for_break(30):
            seen.append(pc.screen())
            pc.resume()
        report = pc.report()
        wanted = virtual_screens("y\r")
        self.assertEqual(len(seen), len(wanted))
        for i, ((cells, cursor), (want_cursor, want_cells)) in enumerate(zip(seen, wanted)):
            self.assertEqual(cell_differences(as_text(cells), want_cells)[:10], [], "at pause %d" % (i + 1))
            self.assertEqual(cursor, want_cursor, "cursor at pause %d" % (i + 1))
        self.assertLeftAsFound(report, "00")

    def test_the_end_leaves_a_blank_screen_and_dos_as_it_was(self):
        pc = self.start()
        pc.break_at(qemu_pc.symbol(PAUSE))
        self.assertTrue(pc.run_to_break(30), "no first pause")
        pc.clear_break()
        pc.resume()
        pc.keys("n", "ret")
        report = pc.finish(60)
        self.assertLeftAsFound(report, "00")
        cells, cursor = pc.screen()
        self.assertEqual({cell for row in cells for cell in row}, {(0x20, WHITE_ON_BLACK)})
        self.assertEqual(cursor, (1, 1))

    def test_ctrl_break_at_the_prompt(self):
        pc = self.start()
        pc.break_at(qemu_pc.symbol(KEY_READ))
        self.assertTrue(pc.run_to_break(30), "the prompt never asked for a key")
        pc.resume()
        pc.keys("ctrl-pause")
        report = pc.finish(20)
        self.assertLeftAsFound(report, "FF")
        cells, cursor = pc.screen()
        text = as_text(cells)
        self.assertEqual("".join(c for c, _ in text[8]).rstrip(), "Do you want sounds? ^C")
        self.assertEqual([a for _, a in text[8][20:22]], [LIGHT_GRAY_ON_BLACK] * 2)
        self.assertEqual(cursor, (1, 10))

    def test_ctrl_break_mid_note_ends_at_the_next_syllable(self):
        # A long note, so that the break and a key typed ahead land in it.
        calls = schedule.timeline("y\r")
        pauses = [i for i, (_, call) in enumerate(calls) if call.startswith("pause")]
        long_note = next(n for n, i in enumerate(pauses) if calls[i][1] == "pause 1100" and calls[i - 1][1].startswith("tone"))
        after = calls[pauses[long_note] + 1:pauses[long_note + 1]]
        moves = [tuple(map(int, m.groups())) for m in (re.match(r"move (\d+),(\d+)$", c) for _, c in after) if m]
        letter = next(c for _, c in after if c.startswith("text"))[6:-1]
        column, row = moves[0]

        pc = self.start()
        pc.break_at(qemu_pc.symbol(PAUSE))
        self.assertTrue(pc.run_to_break(30))
        pc.resume()
        pc.keys("y", "ret")
        for _ in range(long_note - 1):  # the title's pause was the first
            self.assertTrue(pc.wait_for_break(30))
            pc.resume()
        self.assertTrue(pc.wait_for_break(30))
        want_cells, _ = pc.screen()
        # The break at the very start of the note, as the BIOS notes a
        # Ctrl-Break (the prompt's test sends the key itself; a key sent now
        # reaches the machine too late to be sure of the note).
        pc.note_break()
        report = pc.finish(20)
        # The note played out, the next syllable's first letter was written,
        # and there the break took effect: "^C" after it, in the show's
        # white, the line below for the cursor.
        self.assertLeftAsFound(report, "FF")
        cells, cursor = pc.screen()
        want = as_text(want_cells)
        want[row - 1][column - 1] = (letter, WHITE_ON_BLACK)
        want[row - 1][column] = ("^", WHITE_ON_BLACK)
        want[row - 1][column + 1] = ("C", WHITE_ON_BLACK)
        self.assertEqual(cell_differences(as_text(cells), want)[:10], [])
        self.assertEqual(cursor, (1, row + 1))


if __name__ == "__main__":
    unittest.main()
