#!/usr/bin/env bash
# Builds the benchmarks with the x86_64 preset, runs them, prints the results as one Markdown table
# followed by the table of goals, and writes bench/results/results.md and bench/results/ratios.png.
# Installs what is missing first (run as root on Debian). Takes about four minutes on two cores.
# Usage: scripts/run-bench.sh   (QEV_BENCH_REPEAT=n runs each benchmark program n times, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
echo "=== configure and build (preset x86_64)"
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target qevbench_bare qevbench_jar qevbench_jvm qevbench_registry

build=build/x86_64
# shellcheck source=/dev/null
source "${build}/bench/bench-env.sh"
out="${build}/bench/out"
results=bench/results
mkdir -p "${out}" "${results}"
rm -f "${out}"/*.tsv
repeat=${QEV_BENCH_REPEAT:-5}
read -r -a jvm_options <<<"${QEV_BENCH_JVM_OPTIONS}"

# PWCHAR's multibyte conversions and QEVJConvert's charset follow the locale.
export LC_ALL=C.UTF-8
QEV_BENCH_LOAD_BEFORE=$(cut -d' ' -f1 /proc/loadavg)
export QEV_BENCH_LOAD_BEFORE
for ((i = 1; i <= repeat; i++)); do
  echo "=== run ${i}/${repeat}: Java natives, from Java"
  ${QEV_BENCH_RUN_PREFIX} "${QEV_BENCH_JAVA}" "${jvm_options[@]}" -Djava.library.path="${QEV_BENCH_LIBPATH}" \
    -cp "${QEV_BENCH_CLASSPATH}" qevbench.JavaBench "${out}/java-${i}.tsv"
  echo "=== run ${i}/${repeat}: QEVDJ exports, from C++ with an embedded JVM"
  ${QEV_BENCH_RUN_PREFIX} "${QEV_BENCH_JVM}" "${out}/jvm-${i}.tsv"
  echo "=== run ${i}/${repeat}: registry, from C++ without a JVM"
  ${QEV_BENCH_RUN_PREFIX} "${QEV_BENCH_REGISTRY}" "${out}/registry-${i}.tsv"
done
QEV_BENCH_LOAD_AFTER=$(cut -d' ' -f1 /proc/loadavg)
export QEV_BENCH_LOAD_AFTER

echo "=== report"
echo
"${QEV_BENCH_JAVA}" -cp "${QEV_BENCH_CLASSPATH}" qevbench.Report "${results}/results.md" "${out}/chart.dat" \
  "${out}"/java-*.tsv "${out}"/jvm-*.tsv "${out}"/registry-*.tsv
gnuplot -e "datafile='${out}/chart.dat'; outfile='${results}/ratios.png'" bench/plot.gp
echo "=== written: ${results}/results.md, ${results}/ratios.png"
