"""The answer typed at the prompt, from the table in tests/python
(prompt_editing.py), in a real terminal emulator: each case the whole show,
with no sound device behind an answer that asks for sounds."""

import unittest

from prompt_editing import CASES, run_case
from terminal import Terminal, last_sgr_resets, marks_left


class PromptTest(unittest.TestCase):
    def run_prompt_case(self, case):
        t = Terminal(stderr="file", env={"SDL_AUDIODRIVER": "no-such-driver"})
        self.addCleanup(t.close)
        run_case(self, t, case, start_timeout_s=10)
        self.assertEqual(t.stty(), t.stty_before, "terminal settings")
        self.assertTrue(last_sgr_resets(t.bytes_received()), "colours and cursor")
        self.assertEqual(marks_left(t.screen()), [])


for _name, _case in CASES.items():
    setattr(PromptTest, "test_" + _name, lambda self, case=_case: self.run_prompt_case(case))

if __name__ == "__main__":
    unittest.main()
