"""FROSTWHI.COM under QEMU on the loader that stands in for DOS: the screen's
memory at every Pause, cell for cell, against the screens the show gives on
the recording console; Ctrl-Break and Ctrl-C at the prompt and in the middle
of a note, through the BIOS's own Ctrl-Break, with a DOS that acts on them
and one that never does; what the program leaves behind; and what it
refuses to start on (a monochrome screen, too little memory)."""

import re
import subprocess
import time
import unittest

import qemu_pc
from goldens import PROMPT, PROMPT_ROW
import schedule

PAUSE = "frostwhim::dos::PitClock::WaitMs"  # the cursor placed, the wait begun
KEY_READ = "frostwhim::dos::DosConsole::Keys::NextKey"
WHITE_ON_BLACK, LIGHT_GRAY_ON_BLACK = 0x0F, 0x07
# What a clean end leaves: the break vector and every other as they were,
# the speaker off, channel 0 back in the mode it was found in (the loader
# sets the BIOS's square wave unless asked otherwise), no key waiting.
LEFT_AS_FOUND = {"vectors": "0000", "speaker": "00", "timer-mode": "03", "keys": "0000"}
NO_COLOUR = "Frostwhim needs a colour screen (CGA, EGA or VGA), not a monochrome one."
MONOCHROME_SCREEN = 0xB0000
CTRL_C = 0x2E03  # as the BIOS queues it: C's scan code, character 03h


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
    def start(self, **settings):
        pc = qemu_pc.Pc(**settings)
        self.addCleanup(pc.close)
        return pc

    def assertLeftAsFound(self, report, exit_code, timer_mode=3):
        self.assertEqual(report.get("exit"), exit_code, report)
        want = dict(LEFT_AS_FOUND, **{"timer-mode": "%02X" % timer_mode})
        self.assertEqual({key: report.get(key) for key in want}, want)

    def assertSays(self, pc, line, at=qemu_pc.SCREEN):
        cells, _ = pc.screen(at)
        rows = ["".join(c for c, _ in row).rstrip() for row in as_text(cells)]
        self.assertIn(line, rows)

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
        # Channel 0 found as a rate generator, and a command typed during
        # the show: neither is for DOS to meet afterwards.
        pc = self.start(timer_mode=2)
        pc.break_at(qemu_pc.symbol(PAUSE))
        self.assertTrue(pc.run_to_break(30), "no first pause")
        pc.clear_break()
        pc.resume()
        pc.keys("n", "ret")
        time.sleep(3)
        pc.keys("d", "i", "r", "ret")
        report = pc.finish(60)
        self.assertLeftAsFound(report, "00", timer_mode=2)
        cells, cursor = pc.screen()
        self.assertEqual({cell for row in cells for cell in row}, {(0x20, WHITE_ON_BLACK)})
        self.assertEqual(cursor, (1, 1))

    def test_a_break_at_the_prompt(self):
        # Ctrl-Break and Ctrl-C with a DOS that acts on them, and Ctrl-C with
        # one that hands it over as a key (DOSBox's): the same end.
        cases = [("ctrl-pause", True, 3), ("ctrl-c", True, 2), ("ctrl-c", False, 3)]
        for key, dos_breaks, timer_mode in cases:
            with self.subTest(key=key, dos_breaks=dos_breaks):
                pc = self.start(dos_breaks=dos_breaks, timer_mode=timer_mode)
                pc.break_at(qemu_pc.symbol(KEY_READ))
                self.assertTrue(pc.run_to_break(30), "the prompt never asked for a key")
                pc.resume()
                pc.keys(key)
                report = pc.finish(20)
                self.assertLeftAsFound(report, "FF", timer_mode)
                cells, cursor = pc.screen()
                text = as_text(cells)
                self.assertEqual("".join(c for c, _ in text[PROMPT_ROW - 1]).rstrip(), PROMPT + "^C")
                self.assertEqual([a for _, a in text[PROMPT_ROW - 1][len(PROMPT):len(PROMPT) + 2]],
                                 [LIGHT_GRAY_ON_BLACK] * 2)
                self.assertEqual(cursor, (1, PROMPT_ROW + 1))

    def break_mid_note(self, dos_breaks, send_break):
        """Runs the show to the start of a long note, sends the break there
        (`send_break(pc)`), and holds the end against the screen of that
        moment: the note played out, the next syllable's first letter
        written, and there the break: "^C" after it in the show's white, the
        line below for the cursor, DOS's state as found."""
        calls = schedule.timeline("y\r")
        pauses = [i for i, (_, call) in enumerate(calls) if call.startswith("pause")]
        long_note = next(n for n, i in enumerate(pauses) if calls[i][1] == "pause 1100" and calls[i - 1][1].startswith("tone"))
        after = calls[pauses[long_note] + 1:pauses[long_note + 1]]
        moves = [tuple(map(int, m.groups())) for m in (re.match(r"move (\d+),(\d+)$", c) for _, c in after) if m]
        letter = next(c for _, c in after if c.startswith("text"))[6:-1]
        column, row = moves[0]

        pc = self.start(dos_breaks=dos_breaks)
        pc.break_at(qemu_pc.symbol(PAUSE))
        self.assertTrue(pc.run_to_break(30))
        pc.resume()
        pc.keys("y", "ret")
        for _ in range(long_note - 1):  # the title's pause was the first
            self.assertTrue(pc.wait_for_break(30))
            pc.resume()
        self.assertTrue(pc.wait_for_break(30))
        want_cells, _ = pc.screen()
        send_break(pc)
        report = pc.finish(20)
        self.assertLeftAsFound(report, "FF")
        cells, cursor = pc.screen()
        want = as_text(want_cells)
        want[row - 1][column - 1] = (letter, WHITE_ON_BLACK)
        want[row - 1][column] = ("^", WHITE_ON_BLACK)
        want[row - 1][column + 1] = ("C", WHITE_ON_BLACK)
        self.assertEqual(cell_differences(as_text(cells), want)[:10], [])
        self.assertEqual(cursor, (1, row + 1))

    def test_ctrl_break_mid_note_ends_at_the_next_syllable(self):
        # The break at the very start of the note, as the BIOS notes a
        # Ctrl-Break (the prompt's test sends the key itself; a key sent now
        # reaches the machine too late to be sure of the note).
        self.break_mid_note(True, lambda pc: pc.note_break())

    def test_a_ctrl_c_that_dos_leaves_among_the_keys_ends_at_the_next_syllable(self):
        # Behind a key typed before it, as the BIOS queues them at the
        # note's start, with a DOS that never looks.
        self.break_mid_note(False, lambda pc: (pc.queue_key(0x2064), pc.queue_key(CTRL_C)))

    def test_a_monochrome_screen_is_refused(self):
        # The equipment word says the PC started on a monochrome adapter, or
        # the current mode is its text mode: one line, exit code 1, and
        # nothing taken.
        cases = [("the equipment word", dict(equipment=qemu_pc.MONOCHROME_EQUIPMENT), qemu_pc.SCREEN),
                 ("mode 7", dict(video_mode=7), MONOCHROME_SCREEN)]
        for what, settings, screen in cases:
            with self.subTest(what):
                pc = self.start(**settings)
                report = pc.finish(20)
                self.assertLeftAsFound(report, "01")
                self.assertSays(pc, NO_COLOUR, screen)

    def test_the_stack_the_show_needs_is_checked_at_the_start(self):
        bss_end = qemu_pc.linked("__bss_end")
        stack_bytes = qemu_pc.linked("__stack_bytes")
        # The deepest the stack goes in a whole show with tones (the BIOS's
        # interrupts on it too), from the memory the program never wrote.
        fill = 0xA5
        pc = self.start(fill=fill)
        pc.break_at(qemu_pc.symbol(PAUSE))
        self.assertTrue(pc.run_to_break(30), "no first pause")
        pc.clear_break()
        pc.resume()
        pc.keys("y", "ret")
        self.assertLeftAsFound(pc.finish(60), "00")
        top = 0xFFFE
        memory = pc.memory(qemu_pc.PROGRAM_BASE + bss_end, top - bss_end)
        deepest = bss_end + next(i for i, byte in enumerate(memory) if byte != fill)
        used = top - deepest
        print("stack used: %d bytes of %d" % (used, stack_bytes))
        # What the start-up checks for: that, with a kilobyte for interrupts
        # of others, and not much more.
        self.assertLessEqual(used + 1024, stack_bytes)
        self.assertLess(stack_bytes, used + 1024 + 512)

        # A block just too small for it is refused, with the whole figure.
        need_kb = -(-(bss_end + stack_bytes) // 1024)
        for stack_top, refused in ((bss_end + stack_bytes - 2, True), (bss_end + stack_bytes, False)):
            with self.subTest(stack_top=stack_top):
                pc = self.start(stack_top=stack_top)
                pc.break_at(qemu_pc.symbol(PAUSE))
                self.assertEqual(pc.run_to_break(20), not refused)
                if refused:
                    self.assertLeftAsFound(pc.report(), "01")
                    self.assertSays(pc, "Frostwhim needs %d KB of free memory." % need_kb)


if __name__ == "__main__":
    unittest.main()
