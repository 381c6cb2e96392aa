"""The colours of every cell, from the console's own buffer: the test build
writes it after every Pause (ReadConsoleOutputW), and each one must be the
screen the show defines at that moment (the recording console's, from
`virtual_show --screens`), character, foreground and background, and the
scenes the golden ones."""

import os
import unittest

import wine
from terminal import ENTER, PROMPT, SHOW_SECONDS, differences, load_golden, row_text
from winterm import WINE_START_SECONDS, WineTerminal, read_screens, virtual_screens


def cell_differences(got, want):
    problems = []
    for r in range(25):
        for c in range(80):
            g, w = got[r][c], want[r][c]
            if (g.char, g.fg, g.bg) != (w.char, w.fg, w.bg):
                problems.append("row %d column %d: want %r %d on %d, got %r %d on %d"
                                % (r + 1, c + 1, w.char, w.fg, w.bg, g.char, g.fg, g.bg))
    return problems


class ScreenTest(unittest.TestCase):
    def test_every_pause_shows_the_screen_cell_for_cell(self):
        dump = os.path.join(wine.BUILD, "screens-%d.txt" % os.getpid())
        self.addCleanup(lambda: os.path.exists(dump) and os.remove(dump))
        t = WineTerminal(program=wine.SCREENS_PROGRAM, env={"FROSTWHIM_SCREEN_DUMP": wine.windows_path(dump)})
        self.addCleanup(t.close)
        t.wait_for_text(PROMPT, WINE_START_SECONDS)
        t.send(b"n" + ENTER)
        self.assertEqual(t.wait_for_exit(SHOW_SECONDS + 15), 0)

        records = read_screens(dump)
        pauses = [r for r in records if r[0] == "pause"]
        wanted = virtual_screens("n\r")
        self.assertEqual(len(pauses), len(wanted))
        for i, ((_, cursor, cells), (_, want_cursor, want_cells)) in enumerate(zip(pauses, wanted)):
            self.assertEqual(cell_differences(cells, want_cells)[:10], [], "at pause %d" % (i + 1))
            self.assertEqual(cursor, want_cursor, "cursor at pause %d" % (i + 1))

        # The scenes as the golden screens have them, at their first pause.
        verse = next(cells for _, _, cells in pauses if "▓▓" in row_text(cells, 23))
        self.assertEqual(differences(verse, load_golden("verse_scene.txt"), lyric_rows=(5, 6, 7, 8)), [])
        chorus = next(cells for _, _, cells in pauses if "Merry Christmas!!" in row_text(cells, 5))
        self.assertEqual(differences(chorus, load_golden("chorus_scene.txt"), lyric_rows=(16, 17, 18, 19),
                                     lyric_variants=(("fun is is", "fun it is"),)), [])

        # The last: the screen cleared white on black, the cursor home.
        _, cursor, cells = [r for r in records if r[0] == "end"][0]
        self.assertEqual({(c.char, c.fg, c.bg) for row in cells for c in row}, {(" ", 15, 0)})
        self.assertEqual(cursor, (1, 1))


if __name__ == "__main__":
    unittest.main()
