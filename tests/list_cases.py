"""Prints the id of every test case in a folder of unittest files (test_*.py),
one a line, for CTest: `list_cases.py DIR`."""

import os
import sys
import unittest

here = os.path.abspath(sys.argv[1])
sys.path.insert(0, here)


def ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from ids(item)
        else:
            yield item.id()


for case in ids(unittest.defaultTestLoader.discover(here, pattern="test_*.py", top_level_dir=here)):
    print(case)
