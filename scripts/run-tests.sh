#!/usr/bin/env bash
# Builds and runs every test on the three targets (x86_64, i386, aarch64), in the fast build and under the sanitizer
# and fuzzing presets, then the package test (step "package": tests/package/package_test.sh), and prints
# how long each took.
# Installs what is missing first (run as root on Debian). Usage: scripts/run-tests.sh [preset...]
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "setup failed"; exit 1; }

presets=("$@")
((${#presets[@]})) || presets=(x86_64 x86_64-fast i386 aarch64 asan asan-fast tsan fuzz package)

logs=build/logs
mkdir -p "${logs}"
total_passed=0
total_failed=0
failed_presets=()
timings=()
run_start=${SECONDS}
for preset in "${presets[@]}"; do
  preset_start=${SECONDS}
  if [[ "${preset}" == package ]]; then
    # Not a CMake preset: the package test builds the Debian packages, installs, uses and purges them.
    echo "=== step package: build, install and use the Debian packages"
    log="${logs}/test-package.log"
    bash tests/package/package_test.sh 2>&1 | tee "${log}"
    rc=${PIPESTATUS[0]}
    summary=$(grep -E '^package test: [0-9]+ passed, [0-9]+ failed' "${log}" | tail -n 1)
    if [[ ${summary} =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
      total_passed=$((total_passed + BASH_REMATCH[1]))
      total_failed=$((total_failed + BASH_REMATCH[2]))
    else
      total_failed=$((total_failed + 1))
    fi
    ((rc == 0)) || failed_presets+=("${preset}")
    timings+=("${preset} $((SECONDS - preset_start))s")
    echo "=== step package: $((SECONDS - preset_start)) s"
    continue
  fi
  echo "=== preset ${preset}: configure and build"
  if ! cmake --preset "${preset}" >"${logs}/build-${preset}.log" 2>&1 || ! cmake --build --preset "${preset}" >>"${logs}/build-${preset}.log" 2>&1; then
    tail -n 60 "${logs}/build-${preset}.log"
    echo "=== preset ${preset}: BUILD FAILED"
    failed_presets+=("${preset}(build)")
    total_failed=$((total_failed + 1))
    timings+=("${preset} $((SECONDS - preset_start))s (build failed)")
    continue
  fi
  rm -f "${logs}/build-${preset}.log"
  echo "=== preset ${preset}: test"
  log="${logs}/test-${preset}.log"
  ctest --preset "${preset}" 2>&1 | tee "${log}"
  rc=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "${log}" | tail -n 1)
  if [[ ${summary} =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    total_passed=$((total_passed + total - failed))
    total_failed=$((total_failed + failed))
  else
    total_failed=$((total_failed + 1))
  fi
  ((rc == 0)) || failed_presets+=("${preset}")
  timings+=("${preset} $((SECONDS - preset_start))s")
  echo "=== preset ${preset}: $((SECONDS - preset_start)) s (build and tests)"
done

echo
echo "=== presets run: ${presets[*]}"
echo "=== time: ${timings[*]/%/,} total $((SECONDS - run_start))s"
((${#failed_presets[@]})) && echo "=== failing: ${failed_presets[*]}"
echo "${total_passed} passed, ${total_failed} failed"
((${#failed_presets[@]} == 0))
