# Reads a JUnit file with junitparser, as a CI server would, and prints what
# it found: the figures of the suites, then each case with its result.
import sys

from junitparser import Failure, JUnitXml

xml = JUnitXml.fromfile(sys.argv[1])
suites = list(xml) if hasattr(xml, "__iter__") else [xml]
tests = sum(s.tests for s in suites)
failures = sum(s.failures for s in suites)
time = sum(s.time for s in suites)
case_time = 0.0
print("tests", tests)
print("failures", failures)
lines = []
for suite in suites:
    for case in suite:
        case_time += case.time
        failed = [r for r in case.result if isinstance(r, Failure)]
        message = failed[0].message if failed else ""
        print("case %s|%s|%s" % (case.name, "failed" if failed else "passed", message))
# The suite's time is the sum of its cases' times, to the millisecond of rounding.
print("times", "agree" if abs(time - case_time) <= 0.001 * (tests + 1) else "differ %f %f" % (time, case_time))
