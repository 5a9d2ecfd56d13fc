#!/usr/bin/env python3
"""End-to-end test that the console's own lines follow the output, not the
input: a run started at a terminal with its output sent to a file writes
only the fixed lines there (the Linux build in a pseudo-terminal, the
Windows build in the console Wine makes of it).

Usage: as e2e_test.py (the same arguments); the suite is ConsoleOutputTest.
"""

import os
import subprocess
import time
import tty
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, lines, read

# A Japanese console, so that the console's lines are the fixed ones too.
ENVIRONMENT = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
ENVIRONMENT["LANG"] = "ja_JP.UTF-8"


class ConsoleOutputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_output_to_a_file_from_a_terminal_gets_only_the_fixed_lines(self):
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        output = os.path.join(Game(self.addCleanup).folder, "log.txt")
        main, side = os.openpty()
        self.addCleanup(os.close, main)
        if e2e.EOL == b"\r\n":
            # Wine's console takes Enter as "\r" only from a raw terminal.
            tty.setraw(side)
        with open(output, "wb") as log:
            tool = subprocess.Popen(game.command(), cwd=game.folder, stdin=side, stdout=log,
                                    stderr=subprocess.DEVNULL, env=ENVIRONMENT)
        os.close(side)
        # Enter, once the run is done, until it ends: one pressed before its
        # wait may be dropped. Minutes: only a hang guard.
        deadline = time.monotonic() + 300
        while tool.poll() is None and time.monotonic() < deadline:
            if M["kConversionDone"] in read(output):
                os.write(main, b"\r")
            time.sleep(0.2)
        if tool.poll() is None:
            tool.kill()
        self.assertEqual((tool.wait(), read(output)),
                         (0, lines(e2e.converting("a.sav"), M["kConversionDone"])))


if __name__ == "__main__":
    e2e.main()
