// Screenshots of the page read as pixels, one screen cell at a time.

import { COLUMNS, ROWS, VGA_RGB } from './pc.mjs';
import { decodePng } from './png.mjs';

// The pixels of an element's screenshot as RGBA. Decoded here rather than in a
// second tab, which would hide the show's tab and so hold the show.
export async function screenshotPixels(page, selector = '#screen') {
  const png = await (await page.$(selector)).screenshot({ type: 'png' });
  return decodePng(Buffer.from(png));
}

// The colours (as "r,g,b") found in one cell of a screenshot, with their counts.
export function cellColours(shot, column, row) {
  const cellW = shot.width / COLUMNS;
  const cellH = shot.height / ROWS;
  const counts = new Map();
  for (let y = Math.round((row - 1) * cellH); y < Math.round(row * cellH); y++) {
    for (let x = Math.round((column - 1) * cellW); x < Math.round(column * cellW); x++) {
      const i = (y * shot.width + x) * 4;
      const k = `${shot.data[i]},${shot.data[i + 1]},${shot.data[i + 2]}`;
      counts.set(k, (counts.get(k) || 0) + 1);
    }
  }
  return counts;
}

export const rgbKey = (colour) => VGA_RGB[colour].join(',');
