"""FROSTWHI.COM under DOSBox, a PC with a real DOS, recorded by DOSBox's own
capture in emulated time: DOSBox draws on an X server of its own (Xvfb),
its capture is started with a key bound in the mapper file, and its AVI
(the screen at 70 Hz, the speaker at 44.1 kHz) is read back with FFmpeg:
the frames into cells through the VGA raster (dos_frames), the sound as
samples. The batch file writes the exit code, through DOS's IF ERRORLEVEL,
to a file; KEYS.COM, last, how many keys the show left for DOS, and it holds
the screen a moment, so that the capture has the end whole before DOSBox
quits (it cut a last beep or screen otherwise)."""

import os
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
DOS_BUILD = os.environ.get("FROSTWHIM_DOS_BUILD", os.path.join(ROOT, "build-dos"))
FRAMES = os.environ.get("FROSTWHIM_DOS_FRAMES", "")
TICKS = os.environ.get("FROSTWHIM_DOS_TICKS", "")
KEYS = os.environ.get("FROSTWHIM_DOS_KEYS", "")
TOOLS = {name: shutil.which(name) for name in ("dosbox", "Xvfb", "xdotool", "ffmpeg")}

RATE = 48000  # the samples as tests/python/audio.py reads them
FPS = 70.086  # the VGA's text mode: 28.322 MHz / (900 x 449)
# The SDL 1 key numbers the mapper file binds: F10 starts the capture; the
# keys the tests type are bound to the emulated keyboard's own.
MAPPER = """hand_video "key 291"
key_enter "key 13"
key_y "key 121"
key_n "key 110"
key_lctrl "key 306"
key_c "key 99"
key_d "key 100"
key_i "key 105"
key_r "key 114"
"""
CONFIG = """[sdl]
output=surface
usescancodes=false
mapperfile={mapper}
[dosbox]
machine=vgaonly
memsize=4
captures={captures}
[cpu]
core=normal
cycles=fixed {cycles}
[mixer]
rate=44100
[speaker]
pcspeaker=true
[autoexec]
"""
# Exit codes through DOS's IF ERRORLEVEL, which means "at least".
ERRORLEVELS = (255, 254, 1, 0)


def missing():
    """Why these tests cannot run here, or None."""
    absent = [name for name, path in TOOLS.items() if not path]
    if absent:
        return "%s not installed (scripts/install-deps --dos)" % ", ".join(absent)
    if not os.path.exists(os.path.join(DOS_BUILD, "FROSTWHI.COM")):
        return "build-dos/FROSTWHI.COM is not built (make dos)"
    if not FRAMES or not TICKS or not KEYS:
        return "the DOS tests' helpers were not built"
    return None


def batch(answer_file, clock):
    lines = ["@echo off", "pause"]
    if clock:
        lines.append("TICKS > T0.TXT")
    lines.append("FROSTWHI" + (" < ANSWER.TXT" if answer_file else ""))
    for level in ERRORLEVELS:
        lines.append("if errorlevel %d goto e%d" % (level, level))
    for level in ERRORLEVELS:
        lines += [":e%d" % level, "echo %d > EXIT.TXT" % level, "goto done"]
    lines.append(":done")
    if clock:
        lines.append("TICKS > T1.TXT")
    lines.append("KEYS > K.TXT")
    return "\r\n".join(lines) + "\r\n"


class NoWindow(RuntimeError):
    """DOSBox did not open its window."""


class Run:
    """One run of the show in DOSBox: the answer from a file (bytes as the
    file holds them) or typed on the emulated keyboard (xdotool key names,
    and a number for that many seconds' wait), optionally between two runs
    of TICKS.COM; `keys_left`, the keys KEYS.COM found after it; `cycles`
    is the emulated PC's speed, in instructions a millisecond."""

    def __init__(self, answer_file=None, typed=(), clock=False, cycles=30000, timeout=180):
        self.dir = tempfile.mkdtemp(prefix="frostwhim-dosbox-")
        drive = os.path.join(self.dir, "c")
        captures = os.path.join(self.dir, "captures")
        os.makedirs(drive)
        os.makedirs(captures)
        shutil.copy(os.path.join(DOS_BUILD, "FROSTWHI.COM"), drive)
        shutil.copy(TICKS, os.path.join(drive, "TICKS.COM"))
        shutil.copy(KEYS, os.path.join(drive, "KEYS.COM"))
        if answer_file is not None:
            with open(os.path.join(drive, "ANSWER.TXT"), "wb") as f:
                f.write(answer_file)
        with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
            f.write(batch(answer_file is not None, clock))
        mapper = os.path.join(self.dir, "mapper.txt")
        with open(mapper, "w") as f:
            f.write(MAPPER)
        config = os.path.join(self.dir, "dosbox.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(mapper=mapper, captures=captures, cycles=cycles))
        # A display that DOSBox could not open (an X server of the moment
        # that a machine running many at once let down) is the machine's,
        # not the show's: the run is made again on a new one.
        for attempt in range(3):
            try:
                self._record(config, drive, captures, typed, timeout)
                break
            except NoWindow:
                if attempt == 2:
                    raise
                for name in os.listdir(captures):
                    os.remove(os.path.join(captures, name))
        avis = sorted(os.listdir(captures))
        self.capture = os.path.join(captures, avis[0]) if avis else None
        self.exit_code = _read_number(os.path.join(drive, "EXIT.TXT"))
        self.ticks = [_read_number(os.path.join(drive, name), 16) for name in ("T0.TXT", "T1.TXT")]
        self.keys_left = _read_number(os.path.join(drive, "K.TXT"), 16)

    def _record(self, config, drive, captures, typed, timeout):
        display_read, display_write = os.pipe()
        xvfb = subprocess.Popen([TOOLS["Xvfb"], "-displayfd", str(display_write), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"], pass_fds=(display_write,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(display_write)
        try:
            with os.fdopen(display_read) as f:
                display = ":" + f.readline().strip()
            env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
            env.pop("SDL_VIDEODRIVER", None)
            self.log = os.path.join(self.dir, "dosbox.log")
            with open(self.log, "wb") as log:
                dosbox = subprocess.Popen([TOOLS["dosbox"], "-conf", config, "-c", "mount c " + drive, "-c", "c:",
                                           "-c", "call RUN.BAT", "-c", "exit"],
                                          env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                window = self._window(env, dosbox)
                # The capture first, then the key that the batch's PAUSE
                # waits for: the show starts on a recording already running.
                # A key pressed before DOSBox looks at its window is lost:
                # again until the capture's file is there.
                for _ in range(20):
                    self._key(env, window, "F10")
                    if _appears(captures, 1.0):
                        break
                else:
                    raise RuntimeError("DOSBox's capture did not start")
                self._key(env, window, "Return")
                for key in typed:
                    if isinstance(key, (int, float)):
                        time.sleep(key)
                        continue
                    time.sleep(0.15)
                    self._key(env, window, key)
                dosbox.wait(timeout)
            finally:
                if dosbox.poll() is None:
                    dosbox.kill()
                    dosbox.wait()
        finally:
            xvfb.terminate()
            xvfb.wait()

    def _window(self, env, dosbox):
        # A machine busy compiling can take DOSBox a long while to open.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and dosbox.poll() is None:
            found = subprocess.run([TOOLS["xdotool"], "search", "--pid", str(dosbox.pid)], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
            if found:
                return found[0]
            time.sleep(0.1)
        with open(self.log, "rb") as f:
            said = f.read().decode(errors="replace")[-2000:]
        raise NoWindow("DOSBox opened no window; it said:\n" + said)

    def _key(self, env, window, name):
        subprocess.run([TOOLS["xdotool"], "key", "--window", window, name], env=env, check=True,
                       stderr=subprocess.DEVNULL)

    def screens(self):
        """The capture's screens: (frame index, (cursor column, row) or None,
        unread cells, 25 rows of 80 (glyph, foreground, background)), one
        for each change of the cells."""
        decode = subprocess.Popen([TOOLS["ffmpeg"], "-v", "error", "-i", self.capture, "-f", "rawvideo",
                                   "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
        out = subprocess.run([FRAMES], stdin=decode.stdout, stdout=subprocess.PIPE, check=True).stdout
        decode.stdout.close()
        decode.wait()
        records = []
        lines = out.decode("ascii").splitlines()
        i = 0
        while i < len(lines):
            _, index, column, row, unread = lines[i].split()
            i += 1
            cursor = (int(column), int(row)) if int(column) else None
            if lines[i] == "same":
                i += 1
                records.append((int(index), cursor, int(unread), records[-1][3]))
                continue
            cells = [[(chr(int(line[k:k + 4], 16)), int(line[k + 4:k + 6], 16) & 15, int(line[k + 4:k + 6], 16) >> 4)
                      for k in range(0, 480, 6)] for line in lines[i:i + 25]]
            i += 25
            records.append((int(index), cursor, int(unread), cells))
        return records

    def samples(self):
        """The speaker as float samples at RATE, from the capture's start."""
        import array
        data = subprocess.run([TOOLS["ffmpeg"], "-v", "error", "-i", self.capture, "-vn", "-ac", "1", "-ar",
                               str(RATE), "-f", "f32le", "-"], stdout=subprocess.PIPE, check=True).stdout
        out = array.array("f")
        out.frombytes(data[:len(data) // 4 * 4])
        return out

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def _appears(folder, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.listdir(folder):
            return True
        time.sleep(0.05)
    return False


def _read_number(path, base=10):
    try:
        with open(path, encoding="ascii") as f:
            return int(f.read().strip(), base)
    except (OSError, ValueError):
        return None
