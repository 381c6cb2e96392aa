"""Runs one test case of this folder (`run_case.py test_x.Class.test_y`), or,
where the emulator or tools it needs are missing, says why in one line and
exits with 77, which CTest counts as skipped."""

import sys
import unittest


case = sys.argv[1]
module = __import__(case.split(".")[0])
reason = module.missing()
if reason:
    print("skipped: " + reason)
    sys.exit(77)
result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromName(case))
sys.exit(0 if result.wasSuccessful() else 1)
