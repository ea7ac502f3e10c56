#!/usr/bin/env bash
# Builds the library, the Java package and the worked example, and runs the example in a JVM.
# Installs what is missing first (run as root on Debian). Usage: scripts/run-example.sh [preset]
# The default preset, example, is the x86_64 build without tests and benchmarks (build/example), and
# installs only what it needs; any other preset (x86_64, i386, aarch64, ...) installs everything.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-example}
if [[ ${preset} == example ]]; then
  bash scripts/setup.sh example
else
  bash scripts/setup.sh all
fi
cmake --preset "${preset}" >/dev/null
cmake --build --preset "${preset}" --target run_example
