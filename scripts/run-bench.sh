#!/usr/bin/env bash
# Builds the benchmarks with the x86_64 preset (the library's default build) and the x86_64-fast
# preset (its fast build), runs them with the peer programs (JNA, and the Java FFM API on the newest
# JDK of the machine), prints the results as Markdown tables (both builds beside the bare sequence,
# the goals of each build, the causes noted for missed goals, the peers beside the library), and
# writes bench/results/results.md and bench/results/ratios.png.
# Installs what is missing first (run as root on Debian). Takes about eight minutes on two cores.
# Usage: scripts/run-bench.sh   (QEV_BENCH_REPEAT=n runs each benchmark program n times, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# The JNA peer: Debian's libjna-java (the jar and its dispatch library). Only the benchmark needs it.
if ! dpkg-query -W -f='${Status}' libjna-java 2>/dev/null | grep -q 'install ok installed'; then
  echo "run-bench: installing libjna-java"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends libjna-java >/dev/null
fi

declare -A build_dir=([default]=build/x86_64 [fast]=build/x86_64-fast)
declare -A preset=([default]=x86_64 [fast]=x86_64-fast)
for build in default fast; do
  echo "=== configure and build (preset ${preset[$build]}: the ${build} build)"
  cmake --preset "${preset[$build]}" >/dev/null
  cmake --build --preset "${preset[$build]}" --target qevbench
done

out="${build_dir[default]}/bench/out"
results=bench/results
mkdir -p "${out}" "${results}"
rm -f "${out}"/*.tsv
repeat=${QEV_BENCH_REPEAT:-3}

# PWCHAR's multibyte conversions, QEVJConvert's charset and the peers' default string encoding
# follow the locale.
export LC_ALL=C.UTF-8
QEV_BENCH_LOAD_BEFORE=$(cut -d' ' -f1 /proc/loadavg)
export QEV_BENCH_LOAD_BEFORE

# The library's Java and embedded-JVM programs against one build; each process loads that build's
# library and jar only.
run_library() { # build run-number
  local build=$1 i=$2
  # shellcheck source=/dev/null
  source "${build_dir[$build]}/bench/bench-env.sh"
  local -a jvm_options
  read -r -a jvm_options <<<"${QEV_BENCH_JVM_OPTIONS}"
  echo "=== run ${i}/${repeat}, ${build} build: Java natives, from Java"
  ${QEV_BENCH_RUN_PREFIX} "${QEV_BENCH_JAVA}" "${jvm_options[@]}" -Djava.library.path="${QEV_BENCH_LIBPATH}" \
    -cp "${QEV_BENCH_CLASSPATH}" qevbench.JavaBench "${out}/${build}-java-${i}.tsv"
  echo "=== run ${i}/${repeat}, ${build} build: QEVDJ exports, from C++ with an embedded JVM"
  ${QEV_BENCH_RUN_PREFIX} "${QEV_BENCH_JVM}" "${out}/${build}-jvm-${i}.tsv"
}

# A peer that cannot run leaves a result file that says why, and the report's rows say "n/a".
peer_missing() { # name label reason
  printf '#peer\t%s\n#label\t%s\n#missing\t%s\n' "$1" "$2" "$3" >"${out}/$1-missing.tsv"
}

# shellcheck source=/dev/null
source "${build_dir[default]}/bench/bench-env.sh"
read -r -a jvm_options <<<"${QEV_BENCH_JVM_OPTIONS}"
if [[ -n "${QEV_BENCH_JNA_MISSING}" ]]; then peer_missing jna JNA "${QEV_BENCH_JNA_MISSING}"; fi
if [[ -n "${QEV_BENCH_FFM_MISSING}" ]]; then peer_missing ffm FFM "${QEV_BENCH_FFM_MISSING}"; fi

for ((i = 1; i <= repeat; i++)); do
  run_library default "${i}"
  run_library fast "${i}"
  # shellcheck source=/dev/null
  source "${build_dir[default]}/bench/bench-env.sh"
  echo "=== run ${i}/${repeat}: registry, from C++ without a JVM"
  ${QEV_BENCH_RUN_PREFIX} "${QEV_BENCH_REGISTRY}" "${out}/default-registry-${i}.tsv"
  if [[ -z "${QEV_BENCH_JNA_MISSING}" ]]; then
    echo "=== run ${i}/${repeat}: peer JNA, from Java"
    "${QEV_BENCH_JAVA}" "${jvm_options[@]}" -Djava.library.path="${QEV_BENCH_BARE_LIBPATH}" \
      -cp "${QEV_BENCH_JNA_CLASSPATH}" qevbench.JnaBench "${out}/jna-${i}.tsv"
  fi
  if [[ -z "${QEV_BENCH_FFM_MISSING}" ]]; then
    echo "=== run ${i}/${repeat}: peer FFM API, from Java on ${QEV_BENCH_FFM_JAVA}"
    "${QEV_BENCH_FFM_JAVA}" "${jvm_options[@]}" --enable-native-access=ALL-UNNAMED \
      -Djava.library.path="${QEV_BENCH_BARE_LIBPATH}" -cp "${QEV_BENCH_FFM_CLASSPATH}" qevbench.FfmBench \
      "${out}/ffm-${i}.tsv"
  fi
  if [[ -z "${QEV_BENCH_FFM_MISSING}" ]]; then
    # The foreign-memory path: the default build's Java rows on the newest JDK, with native access
    # granted (the path on), and with the path turned off (the natives), taking turns; and JNA there.
    newest_rows="numeric wrappers,byte strings,character wrappers"
    for side in on off; do
      echo "=== run ${i}/${repeat}: default build on ${QEV_BENCH_FFM_JAVA}, foreign-memory path ${side}"
      "${QEV_BENCH_FFM_JAVA}" "${jvm_options[@]}" --enable-native-access=ALL-UNNAMED \
        "-Dcom.zelmo.qev.nuv.j2cppaccess.foreign=$([[ ${side} == on ]] && echo true || echo false)" \
        -Djava.library.path="${QEV_BENCH_LIBPATH}" -cp "${QEV_BENCH_CLASSPATH}" qevbench.JavaBench \
        "${out}/newest-${side}-${i}.tsv" "${newest_rows}"
    done
    if [[ -z "${QEV_BENCH_JNA_MISSING}" ]]; then
      echo "=== run ${i}/${repeat}: peer JNA, from Java on ${QEV_BENCH_FFM_JAVA}"
      "${QEV_BENCH_FFM_JAVA}" "${jvm_options[@]}" --enable-native-access=ALL-UNNAMED \
        -Djava.library.path="${QEV_BENCH_BARE_LIBPATH}" -cp "${QEV_BENCH_JNA_CLASSPATH}" qevbench.JnaBench \
        "${out}/jna-newest-${i}.tsv" "$("${QEV_BENCH_JAVA}" -version 2>&1 | sed -n 's/^[^"]*"\([0-9]*\).*/\1/p' | head -n 1)"
    fi
  fi
done
QEV_BENCH_LOAD_AFTER=$(cut -d' ' -f1 /proc/loadavg)
export QEV_BENCH_LOAD_AFTER

echo "=== report"
echo
shopt -s nullglob
"${QEV_BENCH_JAVA}" -cp "${QEV_BENCH_CLASSPATH}" qevbench.Report "${results}/results.md" "${out}/chart.dat" \
  bench/causes.md \
  --default "${out}"/default-java-*.tsv "${out}"/default-jvm-*.tsv "${out}"/default-registry-*.tsv \
  --fast "${out}"/fast-java-*.tsv "${out}"/fast-jvm-*.tsv \
  --peers "${out}"/jna-*.tsv "${out}"/ffm-*.tsv \
  --newest-on "${out}"/newest-on-*.tsv --newest-off "${out}"/newest-off-*.tsv
gnuplot -e "datafile='${out}/chart.dat'; outfile='${results}/ratios.png'" bench/plot.gp
echo "=== written: ${results}/results.md, ${results}/ratios.png"
