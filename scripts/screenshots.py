"""Pictures of the two scenes for the README, from the real program in a
pseudo-terminal read through libvterm, rendered cell by cell to PNG."""

import os
import sys
import time

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "term"))
from terminal import ENTER, Terminal  # noqa: E402

# The PC's 16 text colours.
PC_RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
          (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
          (255, 85, 255), (255, 255, 85), (255, 255, 255)]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CELL_W, CELL_H = 10, 20


def render(rows, path):
    font = ImageFont.truetype(FONT, 16)
    image = Image.new("RGB", (CELL_W * len(rows[0]), CELL_H * len(rows)), PC_RGB[0])
    draw = ImageDraw.Draw(image)
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            x, y = c * CELL_W, r * CELL_H
            bg = PC_RGB[cell.bg] if isinstance(cell.bg, int) else PC_RGB[0]
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=bg)
            if cell.char != " ":
                fg = PC_RGB[cell.fg] if isinstance(cell.fg, int) else PC_RGB[7]
                draw.text((x, y + 1), cell.char, font=font, fill=fg)
    image.save(path)


def main():
    out = os.path.join(ROOT, "docs")
    t = Terminal()
    t.wait_for_text("Do you want sounds? ")
    t.send(b"n" + ENTER)
    t.wait_for_text("Dashing", 5)
    time.sleep(9)  # two lines of the verse lit
    render(t.screen(), os.path.join(out, "verse-scene.png"))
    t.wait_for_text("Merry Christmas!!", 20)
    time.sleep(10)  # the first pass sung, the second under way
    render(t.screen(), os.path.join(out, "chorus-scene.png"))
    t.close()
    print("wrote docs/verse-scene.png and docs/chorus-scene.png")


if __name__ == "__main__":
    main()
