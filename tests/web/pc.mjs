// The PC's text screen and timer as the page's tests know them.

export const COLUMNS = 80;
export const ROWS = 25;
export const PC_TIMER_HZ = 1193181;
export const pcHz = (hz) => PC_TIMER_HZ / Math.floor(PC_TIMER_HZ / hz);
// The 16 VGA text colours.
export const VGA_RGB = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0], [170, 170, 170],
  [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255], [255, 255, 85],
  [255, 255, 255],
];
