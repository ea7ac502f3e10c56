#!/usr/bin/env bash
# The package test: builds the Debian packages (amd64 and i386) twice, from clean copies in two
# directories, installs them with apt as a user would, and checks that
#   - the two builds give byte-identical packages;
#   - the debug package holds the debug information of the very library shipped;
#   - a Java program runs with nothing but -cp /usr/share/java/qevtjs20.jar (no java.library.path);
#   - the worked example builds against the installed development files through find_package and
#     through pkg-config (no run path: the dynamic linker finds the library), and runs with the
#     wrapper classes or the glue library loaded first;
#   - an offline Maven build compiles and packages a one-class project that uses the artifact from
#     /usr/share/maven-repo, and the program runs;
#   - the i386 packages install beside the amd64 ones and the 32-bit JVM loads its own library;
#   - purging the packages leaves none of their files, and no package they pulled in.
# The machine is left as it was whatever happens: a trap purges the packages on every exit.
# Run as root on Debian, from scripts/run-tests.sh (step "package") or alone. Prints one line per check
# and "package test: N passed, N failed"; exits non-zero when a check failed.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

passed=0
failed=0
check() { # name command...: runs the command, its output in the log, and counts the result
  local name=$1
  shift
  echo "--- ${name}"
  if "$@"; then
    echo "=== check ${name}: ok"
    passed=$((passed + 1))
  else
    echo "=== check ${name}: FAILED"
    failed=$((failed + 1))
  fi
}

export DEBIAN_FRONTEND=noninteractive
apt_opts=(-o DPkg::Lock::Timeout=900 -y -qq)
work=$(mktemp -d /tmp/qevtjs20-package-test.XXXXXX)
installed_before="${work}/installed-before"
dpkg-query -W -f='${binary:Package}\n' | sort >"${installed_before}"
ours=(libqevtjs20-dev:amd64 libqevtjs20-java libqevtjs20-jni:amd64 libqevtjs20-2:amd64 libqevtjs20-2-dbgsym:amd64
      libqevtjs20-jni:i386 libqevtjs20-2:i386)
if grep -qE '^libqevtjs20-' "${installed_before}"; then
  echo "package test: libqevtjs20 packages are installed already; purge them first:"
  grep -E '^libqevtjs20-' "${installed_before}"
  rm -rf "${work}"
  echo "package test: 0 passed, 1 failed"
  exit 1
fi

# Purges whatever of ours is installed and every package the installation pulled in, then removes
# the work directory. Runs on every exit.
cleanup() {
  local present=()
  for p in "${ours[@]}"; do
    dpkg-query -W -f='${Status}' "${p}" 2>/dev/null | grep -q 'installed' && present+=("${p}")
  done
  ((${#present[@]})) && apt-get "${apt_opts[@]}" purge "${present[@]}" >/dev/null 2>&1
  local pulled
  pulled=$(comm -13 "${installed_before}" <(dpkg-query -W -f='${binary:Package}\n' | sort))
  if [[ -n "${pulled}" ]]; then
    # shellcheck disable=SC2086
    apt-get "${apt_opts[@]}" purge ${pulled} >/dev/null 2>&1
  fi
  rm -rf "${work}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Without JAVA_HOME and any library path, as on a plain machine.
unset JAVA_HOME LD_LIBRARY_PATH CLASSPATH
export LANG=C.UTF-8 LC_ALL=

echo "=== building the packages"
dist="${work}/dist"
if ! bash scripts/package.sh --work "${work}/build" --dist "${dist}" amd64 i386; then
  echo "package test: 0 passed, 1 failed (the packages were not built)"
  exit 1
fi
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
deb() { echo "${dist}/$1_${version}_$2.deb"; } # package arch
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# A second build from another clean copy, in a directory of another name and depth whose path holds
# a space, on a machine set otherwise: another language (zh_CN.GBK, one of the test locales, whose
# JVM writes Chinese), time zone and umask.
reproducible() {
  local again="${work}/again/from else/where" f differ=0
  (umask 0077 && LANG=zh_CN.GBK TZ=Pacific/Kiritimati \
    bash scripts/package.sh --work "${again}/build" --dist "${again}/dist" amd64 i386) >"${work}/again.log" 2>&1 ||
    { tail -n 40 "${work}/again.log"; return 1; }
  for f in "${dist}"/*.deb; do
    if cmp -s "${f}" "${again}/dist/${f##*/}"; then
      echo "same: ${f##*/}"
    else
      echo "differs: ${f##*/}"
      differ=1
    fi
  done
  if [[ "$(cd "${dist}" && ls)" != "$(cd "${again}/dist" && ls)" ]]; then
    echo "the two builds made different sets of packages"
    return 1
  fi
  ((differ == 0))
}
check reproducible reproducible

install_amd64() {
  apt-get "${apt_opts[@]}" install "$(deb libqevtjs20-2 amd64)" "$(deb libqevtjs20-2-dbgsym amd64)" \
    "$(deb libqevtjs20-jni amd64)" "$(deb libqevtjs20-java all)" "$(deb libqevtjs20-dev amd64)" >/dev/null &&
    dpkg -L libqevtjs20-2:amd64 libqevtjs20-2-dbgsym:amd64 libqevtjs20-jni:amd64 libqevtjs20-java \
      libqevtjs20-dev:amd64 >>"${work}/files"
}
check apt-install install_amd64

# The debug file is found by the library's build ID, as debuggers look for it.
dbgsym_matches() {
  local lib="/usr/lib/${triplet}/libqevtjs20.so.2" id debug
  id=$(readelf -n "${lib}" | sed -n 's/.*Build ID: *//p')
  debug="/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  [[ -n "${id}" && -f "${debug}" ]] || { echo "no debug file ${debug} for ${lib}"; return 1; }
  # readelf's whole output is taken before it is searched: under pipefail, grep -q leaving at the
  # first match would end readelf with SIGPIPE and fail the pipeline.
  local sections
  sections=$(readelf -S "${debug}") && grep -q '\.debug_info' <<<"${sections}" ||
    { echo "${debug} holds no .debug_info"; return 1; }
  sections=$(readelf -S "${lib}") || return 1
  if grep -q '\.debug_info' <<<"${sections}"; then
    echo "${lib} is not stripped"
    return 1
  fi
  echo "dbgsym: ${debug} holds the debug information of ${lib}"
}
check dbgsym-matches dbgsym_matches

# Runs a command, keeps its output in out_file and shows it; fails unless every pattern appears.
out_file="${work}/out"
run_expect() { # "pattern|pattern" command...
  local patterns=$1 p
  shift
  "$@" >"${out_file}" 2>&1
  local rc=$?
  cat "${out_file}"
  ((rc == 0)) || return 1
  IFS='|' read -r -a list <<<"${patterns}"
  for p in "${list[@]}"; do
    grep -qF -- "${p}" "${out_file}" || { echo "missing: ${p}"; return 1; }
  done
}

check java-classpath-only run_expect "library mapped from /usr/lib/${triplet}/libqevtjs20.so|smoke: ok" \
  java -Xcheck:jni -cp /usr/share/java/qevtjs20.jar tests/package/Smoke.java

example_ok="gives the same PINT back: true|released: every wrapper closed"
build_and_run() { # build-dir target cmake-args...
  local dir=$1 target=$2
  shift 2
  cmake -B "${dir}" "$@" >"${dir}.log" 2>&1 || { cat "${dir}.log"; return 1; }
  grep -F -- "-- jar of the wrapper package" "${dir}.log"
  cmake --build "${dir}" --target "${target}"
}
check example-find-package run_expect "${example_ok}" build_and_run "${work}/example" run_example -S examples
# The glue is linked with pkg-config's flags alone, no run path. A program that sets
# java.library.path for its glue replaces the JVM's default search, so it names the jni directory.
consumer_args=(-S tests/package/consumer "-DQEV_EXAMPLE_SRC=${root}/examples" "-DQEV_LIBRARY_PATH=/usr/lib/${triplet}/jni")
for first in wrappers glue; do
  check "pkg-config-${first}-first" run_expect "${example_ok}" build_and_run "${work}/pc" "run_${first}_first" \
    -DQEV_ROUTE=pkg-config "${consumer_args[@]}"
done
check find-package-glue-first run_expect "${example_ok}" build_and_run "${work}/cm" run_glue_first \
  -DQEV_ROUTE=find_package "${consumer_args[@]}"
check pkg-config-system-flags run_expect "-I/usr/lib/jvm/" pkg-config --cflags --libs qevtjs20

# An offline Maven build of a one-class project that depends on the artifact, with Debian's
# repository as the local one: the artifact and Maven's own plugins (Debian's plugin packages) come
# from it. The program runs with the jar Maven built and the installed jar.
maven_offline() {
  local dir="${work}/maven"
  mkdir -p "${dir}/src/main/java/consumer"
  sed "s|@VERSION@|${version%-*}|" tests/package/maven/pom.xml.in >"${dir}/pom.xml"
  cp tests/package/maven/Main.java "${dir}/src/main/java/consumer/"
  (cd "${dir}" && mvn -o -q -B -Dmaven.repo.local=/usr/share/maven-repo package) || return 1
  java -Xcheck:jni -cp "${dir}/target/consumer-1.jar:/usr/share/java/qevtjs20.jar" consumer.Main
}
check maven-offline-package run_expect "maven consumer: 42" maven_offline

# The i386 library beside the amd64 one; the 32-bit JVM loads its own (and runs the 32-bit jar).
java32=/usr/lib/jvm/java-17-openjdk-i386/bin/java
run32=()
jvm32_opts=()
if ! "${java32}" -version >/dev/null 2>&1; then
  run32=("$(command -v qemu-i386)")
  jvm32_opts=(-Xint)
fi
install_i386() {
  apt-get "${apt_opts[@]}" install "$(deb libqevtjs20-2 i386)" "$(deb libqevtjs20-jni i386)" >/dev/null &&
    dpkg -L libqevtjs20-2:i386 libqevtjs20-jni:i386 >>"${work}/files"
}
check apt-install-i386-beside-amd64 install_i386
smoke32() {
  mkdir -p "${work}/classes32" &&
    javac --release 17 -d "${work}/classes32" -cp "/usr/lib/i386-linux-gnu/qevtjs20/qevtjs20.jar" tests/package/Smoke.java &&
    "${run32[@]}" "${java32}" "${jvm32_opts[@]}" -Xcheck:jni \
      -cp "/usr/lib/i386-linux-gnu/qevtjs20/qevtjs20.jar:${work}/classes32" Smoke
}
check jvm32-loads-its-library run_expect \
  "smoke: os.arch i386|library mapped from /usr/lib/i386-linux-gnu/libqevtjs20.so|smoke: ok" smoke32

# 32-bit glue, as the README tells a user to build it: the i386 development files beside the amd64
# ones, -m32, and the i386 CMake package (or pkg-config file) with its 32-bit jar; the worked example
# runs on the 32-bit JVM.
install_dev_i386() {
  apt-get "${apt_opts[@]}" install "$(deb libqevtjs20-dev i386)" >/dev/null &&
    dpkg -L libqevtjs20-dev:i386 >>"${work}/files"
}
check apt-install-dev-i386-beside-amd64 install_dev_i386
consumer32_args=("${consumer_args[@]}" "-DQEV_RUN_JAVA=${java32}" "-DQEV_RUN_PREFIX=${run32[*]}"
                 "-DQEV_JVM_OPTIONS=${jvm32_opts[*]}" "-DQEV_LIBRARY_PATH=/usr/lib/i386-linux-gnu/jni")
glue32() { # build-dir route cmake-args...: the worked example's glue built with -m32
  local dir=$1 route=$2
  shift 2
  CFLAGS=-m32 CXXFLAGS=-m32 build_and_run "${dir}" run_wrappers_first "-DQEV_ROUTE=${route}" "${consumer32_args[@]}" "$@"
}
glue32_pkg_config() { PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig glue32 "$@"; }
jar32="jar of the wrapper package: /usr/lib/i386-linux-gnu/qevtjs20/qevtjs20.jar"
check glue32-find-package run_expect "${jar32}|${example_ok}" \
  glue32 "${work}/cm32" find_package -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu
check glue32-pkg-config run_expect "${jar32}|${example_ok}" glue32_pkg_config "${work}/pc32" pkg-config
check amd64-still-loads-its-library run_expect "library mapped from /usr/lib/${triplet}/libqevtjs20.so|smoke: ok" \
  java -cp /usr/share/java/qevtjs20.jar tests/package/Smoke.java

# Purge: none of the files the packages listed may remain (directories shared with other packages do).
purge_all() {
  apt-get "${apt_opts[@]}" purge "${ours[@]}" >/dev/null || return 1
  local left=0 f
  while read -r f; do
    [[ -e "${f}" || -L "${f}" ]] || continue
    [[ -d "${f}" && ! -L "${f}" ]] && dpkg -S "${f}" >/dev/null 2>&1 && continue
    [[ -d "${f}" && ! -L "${f}" && -n "$(ls -A "${f}")" ]] && continue
    echo "left after purge: ${f}"
    left=1
  done < <(sort -u "${work}/files")
  ((left == 0)) && echo "purge: none of the $(sort -u "${work}/files" | wc -l) listed paths remains"
}
check purge-leaves-nothing purge_all

echo "package test: ${passed} passed, ${failed} failed"
((failed == 0))
