"""scripts/configure: a build folder is configured again unless a configure
of it with the same command finished. The configure command here is a fake
that records its runs and can be told to fail, so each case shows what the
script decides from the folder it finds."""
import os
import subprocess
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "configure")

# A stand-in for cmake: writes a cache as cmake does before it can fail,
# counts its runs, and fails while FAIL_FILE exists (removing it when told to
# fail once).
FAKE = textwrap.dedent("""\
    #!/bin/sh
    dir="$1"; shift
    mkdir -p "$dir"
    echo "$*" >> "$dir/runs"
    touch "$dir/CMakeCache.txt"
    if [ -f "$dir/fail-once" ]; then rm "$dir/fail-once"; exit 1; fi
    [ -f "$dir/fail-always" ] && exit 1
    exit 0
""")


class Configure(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.fake = os.path.join(self.tmp.name, "fake-cmake")
        with open(self.fake, "w") as f:
            f.write(FAKE)
        os.chmod(self.fake, 0o755)
        self.dir = os.path.join(self.tmp.name, "build")

    def configure(self, options, *flags):
        command = [SCRIPT, *flags, self.dir, self.fake, self.dir, options]
        return subprocess.run(command, capture_output=True, text=True).returncode

    def runs(self):
        try:
            with open(os.path.join(self.dir, "runs")) as f:
                return [line.strip() for line in f]
        except FileNotFoundError:
            return []

    def touch(self, name):
        os.makedirs(self.dir, exist_ok=True)
        open(os.path.join(self.dir, name), "w").close()

    def test_configured_once_then_taken_as_it_is(self):
        self.assertEqual(self.configure("A"), 0)
        self.assertEqual(self.configure("A"), 0)
        self.assertEqual(self.runs(), ["A"])

    def test_other_options_configure_again_unless_named_as_also(self):
        also = f"{self.fake} {self.dir} B"
        cases = [
            # (first, second, extra flags of the second, runs seen)
            ("A", "B", [], ["A", "B"]),
            ("B", "A", ["--also", also], ["B"]),
            ("B", "A", ["--also", also, "--again"], ["B", "B"]),
            ("A", "A", ["--again"], ["A", "A"]),
        ]
        for first, second, flags, runs in cases:
            with self.subTest(first=first, second=second, flags=flags):
                subprocess.run(["rm", "-rf", self.dir])
                self.configure(first)
                self.configure(second, *flags)
                self.assertEqual(self.runs(), runs)

    def test_a_half_made_folder_is_configured_again(self):
        # A cache without the stamp: what a configure that failed or was
        # stopped leaves behind.
        self.touch("CMakeCache.txt")
        self.assertEqual(self.configure("A"), 0)
        self.assertEqual(self.configure("A"), 0)
        self.assertEqual(self.runs(), ["A"])

    def test_a_failed_configure_leaves_no_stamp(self):
        self.touch("fail-always")
        self.assertNotEqual(self.configure("A"), 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "frostwhim-configured")))
        os.remove(os.path.join(self.dir, "fail-always"))
        self.assertEqual(self.configure("A"), 0)
        self.assertEqual(self.configure("A"), 0)
        # The failed one was from nothing already: it is not tried twice.
        self.assertEqual(self.runs(), ["A", "A"])

    def test_a_cache_that_fails_is_configured_from_nothing(self):
        self.touch("CMakeCache.txt")
        self.touch("fail-once")
        self.assertEqual(self.configure("A"), 0)
        self.assertEqual(self.runs(), ["A", "A"])


if __name__ == "__main__":
    unittest.main()
