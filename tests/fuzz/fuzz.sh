#!/usr/bin/env bash
# Runs fuzz targets longer than ctest does, one after another:
#   tests/fuzz/fuzz.sh [seconds] [target...]     (default: 600 s, every target)
# Builds them in build-sanitize (clang, ORVANE_SANITIZE=ON; BUILD_DIR overrides)
# and fuzzes from a copy of the seeds kept in <build>/tests/fuzz/long/<target>/corpus,
# so what a run finds is there for the next. Crash inputs land beside it in
# artifacts/; the log of each run in <build>/tests/fuzz/long/<target>.log.
# Exits non-zero when any target found a crash.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
shift || true
build=${BUILD_DIR:-build-sanitize}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=clang++ CC=clang cmake -S . -B "$build" -DORVANE_SANITIZE=ON
fi
cmake --build "$build" -j2 --target "${targets[@]}"

failed=0
for target in "${targets[@]}"; do
  work="$build/tests/fuzz/long/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -rn "tests/fuzz/corpus/$target/." "$work/corpus/"
  inputs=("$work/corpus")
  [ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")
  timeout=25
  [ "$target" = fuzz_jet_open ] && timeout=150
  echo "== $target for $seconds s (log: $work.log)"
  if nice "$build/bin/$target" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "${inputs[@]}" >"$work.log" 2>&1; then
    grep -E '^Done|stat::number_of_executed_units|stat::peak_rss_mb' "$work.log" || true
  else
    echo "   $target FAILED: see $work.log and $work/artifacts/"
    failed=1
  fi
done
exit $failed
