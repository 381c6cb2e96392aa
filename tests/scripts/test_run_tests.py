"""scripts/run-tests on a small CTest folder written by hand: a timed test
that fails once and then passes is listed with its first failure's line, in
the output and in CTest's log; one that fails twice fails the run."""
import os
import subprocess
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "run-tests")


class RunTests(unittest.TestCase):
    def run_suite(self, tests):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        lines = []
        for name, label, script in tests:
            lines.append(f'add_test({name} "sh" "-c" "{script}")')
            if label:
                lines.append(f"set_tests_properties({name} PROPERTIES LABELS {label})")
        with open(os.path.join(tmp.name, "CTestTestfile.cmake"), "w") as f:
            f.write("\n".join(lines) + "\n")
        result = subprocess.run([SCRIPT, tmp.name, "2", "2"], capture_output=True, text=True)
        return tmp.name, result

    def test_second_tries_are_listed_with_their_first_failure(self):
        # Fails on its first run only: the mark it leaves says it ran.
        once = ("if [ -f ran ]; then exit 0; fi; touch ran; "
                "echo 'setting up'; echo 'AssertionError: one tone heard as two'; exit 1")
        build, result = self.run_suite([
            ("unit.steady", "", "exit 0"),
            ("timed.steady", "realtime", "exit 0"),
            ("timed.once", "realtime", once),
        ])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        listed = ("timed.once: passed on its second try; first failure: "
                  "AssertionError: one tone heard as two")
        self.assertIn(listed, result.stdout)
        self.assertNotIn("timed.steady:", result.stdout)
        temporary = os.path.join(build, "Testing", "Temporary")
        for log in ("SecondTries.log", "LastTest.log"):
            with open(os.path.join(temporary, log)) as f:
                self.assertIn(listed, f.read(), log)

    def test_a_timed_test_that_fails_twice_fails_the_run(self):
        _, result = self.run_suite([
            ("timed.broken", "realtime", "echo 'Expected 92 tones, heard 102'; exit 1"),
        ])
        self.assertEqual(result.returncode, 1)
        self.assertIn("timed.broken: failed again; first failure: Expected 92 tones, heard 102",
                      result.stdout)

    def test_an_untimed_failure_is_not_tried_again(self):
        _, result = self.run_suite([
            ("unit.broken", "", "exit 1"),
            ("timed.steady", "realtime", "exit 0"),
        ])
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("second try", result.stdout)


if __name__ == "__main__":
    unittest.main()
