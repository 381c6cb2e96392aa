"""Prints the id of every Windows test case, one a line, for CTest."""

import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)


def ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from ids(item)
        else:
            yield item.id()


for case in ids(unittest.defaultTestLoader.discover(here, pattern="test_*.py", top_level_dir=here)):
    print(case)
