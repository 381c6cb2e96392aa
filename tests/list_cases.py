"""Prints the id of every test case in a folder of unittest files (test_*.py),
one a line, for CTest: `list_cases.py DIR`, with the shared helpers
(tests/python) on PYTHONPATH. A file that cannot be imported stops it with
the error: listed, it would become one case that only says it failed."""

import os
import sys
import unittest


def ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from ids(item)
        else:
            yield item.id()


here = os.path.abspath(sys.argv[1])
loader = unittest.TestLoader()
cases = list(ids(loader.discover(here, pattern="test_*.py", top_level_dir=here)))
if loader.errors:
    sys.exit("".join(loader.errors))
for case in cases:
    print(case)
