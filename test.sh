#!/usr/bin/env bash
# Builds the bench and runs every test, every benchmark once in smoke mode
# (bench.smoke.*: a crash, a missing side or a figure over three times its
# target fails it), then builds the bench again under the sanitizers and runs
# every test there too, with the fuzz targets fuzzing for a few seconds each;
# exits non-zero on any failure or sanitizer report.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: ./test.sh [-h|--help]

Installs the Debian packages the bench needs when missing, fetches the test
data, builds everything in build/ and runs every test and every benchmark
(once, in smoke mode) through CTest; then builds again in build-sanitize/
with clang under AddressSanitizer and UndefinedBehaviorSanitizer and runs
every test there, the fuzz targets fuzzing for a few seconds each. Exits
non-zero on any failure or sanitizer report.

To run some tests only, build once and use CTest in build/, for example:
  cd build && QT_QPA_PLATFORM=offscreen ctest -R '^alarmtool\.' --output-on-failure
EOF
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "") ;;
  *) echo "test.sh: unknown option: $1" >&2; usage >&2; exit 2 ;;
esac

cd "$(dirname "$0")"
source scripts/packages.sh
source scripts/test-data.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
  "${TEST_COMMANDS[@]}"
fetch_test_data
build_bench
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300)

build_sanitized
# Every sanitized process writes its report to a file of its own, so a report
# from a child (jobsim, a catalogue reader, a tool) is caught as well as the
# test's own.
reports=$PWD/build-sanitize/sanitizer-reports
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$reports/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan
# GLib and GStreamer are not instrumented: the few reports they cause are
# suppressed by name, each with its reason, in tests/lsan.supp.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
status=0
(cd build-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 600) || status=1
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:"
  cat "$reports"/*
  status=1
fi
exit $status
