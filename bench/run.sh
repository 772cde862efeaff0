#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-release/) and runs each against
# its baseline; every comparison ends in a line "... ours X / baseline Y = ratio",
# and the window's catalogue load prints its time and memory per size. The
# summary at the end repeats those lines; the exit status is non-zero when any
# figure is over its target or any side fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
# The programs bench/programs.txt lists (its first word a line), which the
# tests also run once each in smoke mode.
mapfile -t benches < <(awk '!/^#/ && NF { print $1 }' bench/programs.txt)
cmake --build build-release -j"$(nproc)" --target "${benches[@]}" || exit 1

log=$(mktemp)
runtime=$(mktemp -d) # Qt's runtime folder, where no session provides one
trap 'rm -rf "$log" "$runtime"' EXIT
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
unset ORVANE_BENCH_SMOKE # every figure against its own target, with all its runs
status=0
for bench in "${benches[@]}"; do
  echo "== $bench"
  QT_QPA_PLATFORM=offscreen "build-release/bin/$bench" | tee -a "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
done
echo
echo "== ratios ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores)"
grep -E ' = .*\(target|^Load Device' "$log"
exit $status
