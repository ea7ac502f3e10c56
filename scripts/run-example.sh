#!/usr/bin/env bash
# Builds the library, the Java package and the worked example, and runs the example in a JVM.
# Installs what is missing first (run as root on Debian). Usage: scripts/run-example.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
preset=${1:-x86_64}
cmake --preset "${preset}" >/dev/null
cmake --build --preset "${preset}" --target run_example
