#!/usr/bin/env python3
"""Prints each test case of a JUnit file as read by junitparser (Debian's
python3-junitparser): SUITE<TAB>CASE<TAB>PASSED|FAILED|NOT SEEN<TAB>text."""
import sys

from junitparser import Failure, JUnitXml, Skipped

for suite in JUnitXml.fromfile(sys.argv[1]):
    for case in suite:
        outcome, text = "PASSED", ""
        for result in case.result:
            if isinstance(result, Failure):
                outcome, text = "FAILED", (result.message or "") + " " + (result.text or "")
            elif isinstance(result, Skipped):
                outcome = "NOT SEEN"
        print("%s\t%s\t%s\t%s" % (suite.name, case.name, outcome, " ".join(text.split())))
