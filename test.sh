#!/usr/bin/env bash
# Builds the bench and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${TEST_COMMANDS[@]}"
build_bench
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300
