"""The answer typed at the prompt, from the table in tests/python
(prompt_editing.py), on the Windows edition under Wine: each case the whole
show, with no sound device behind an answer that asks for sounds."""

import unittest

from prompt_editing import CASES, run_case
from winterm import WINE_START_SECONDS, WineTerminal


class PromptTest(unittest.TestCase):
    def run_prompt_case(self, case):
        t = WineTerminal(stderr="file")
        self.addCleanup(t.close)
        run_case(self, t, case, start_timeout_s=WINE_START_SECONDS)


for _name, _case in CASES.items():
    if _case.under_wine:
        setattr(PromptTest, "test_" + _name, lambda self, case=_case: self.run_prompt_case(case))

if __name__ == "__main__":
    unittest.main()
