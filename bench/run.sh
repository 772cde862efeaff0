#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-release/) and runs each against
# its baseline; every comparison ends in a line "... ours X / baseline Y = ratio".
# The summary at the end repeats those lines; the exit status is non-zero when
# any ratio is over its target.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
cmake --build build-release -j"$(nproc)" --target compare_console_start messaging_bench catalogue_bench \
  preset_scan_bench camsim_bench || exit 1

log=$(mktemp)
runtime=$(mktemp -d) # Qt's runtime folder, where no session provides one
trap 'rm -rf "$log" "$runtime"' EXIT
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
status=0
for bench in compare_console_start messaging_bench catalogue_bench preset_scan_bench camsim_bench; do
  echo "== $bench"
  QT_QPA_PLATFORM=offscreen "build-release/bin/$bench" | tee -a "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
done
echo
echo "== ratios ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores)"
grep ' = .*(target' "$log"
exit $status
