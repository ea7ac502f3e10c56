#!/usr/bin/env bash
# The package test: builds the Debian packages (amd64 and i386), installs them with apt as a user
# would, and checks that
#   - a Java program runs with nothing but -cp /usr/share/java/qevtjs20.jar (no java.library.path);
#   - the worked example builds against the installed development files through find_package and
#     through pkg-config (no run path: the dynamic linker finds the library), and runs with the
#     wrapper classes or the glue library loaded first;
#   - an offline Maven build resolves the jar from /usr/share/maven-repo (when mvn is installed);
#   - libqevtjs20-jni:i386 installs beside the amd64 packages and the 32-bit JVM loads its own library;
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
ours=(libqevtjs20-dev:amd64 libqevtjs20-java libqevtjs20-jni:amd64 libqevtjs20-jni:i386)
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
if ! bash scripts/package.sh amd64 i386; then
  echo "package test: 0 passed, 1 failed (the packages were not built)"
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/amd64/CMakeCache.txt)-1
jni=dist/libqevtjs20-jni_${version}_amd64.deb
java_deb=dist/libqevtjs20-java_${version}_all.deb
dev=dist/libqevtjs20-dev_${version}_amd64.deb
jni32=dist/libqevtjs20-jni_${version}_i386.deb
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

install_amd64() {
  apt-get "${apt_opts[@]}" install "./${jni}" "./${java_deb}" "./${dev}" >/dev/null &&
    for p in libqevtjs20-jni:amd64 libqevtjs20-java libqevtjs20-dev:amd64; do
      dpkg -L "${p}" >>"${work}/files"
    done
}
check apt-install install_amd64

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

# An offline Maven build resolves the artifact's POM from Debian's repository (a BOM import, which
# Maven resolves while it reads the project, needs no plugin; the repository holds none), and the
# jar beside the POM is the installed jar.
maven_offline() {
  local group artifact v=${version%-*} repo=/usr/share/maven-repo dir
  group=$(sed -n 's|.*<groupId>\(.*\)</groupId>.*|\1|p' build/package/amd64/qevtjs20.pom | head -n1)
  artifact=$(sed -n 's|.*<artifactId>\(.*\)</artifactId>.*|\1|p' build/package/amd64/qevtjs20.pom | head -n1)
  mkdir -p "${work}/maven"
  cat >"${work}/maven/pom.xml" <<EOF
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>test</groupId><artifactId>consumer</artifactId><version>1</version><packaging>pom</packaging>
  <dependencyManagement><dependencies><dependency>
    <groupId>${group}</groupId><artifactId>${artifact}</artifactId><version>${v}</version>
    <type>pom</type><scope>import</scope>
  </dependency></dependencies></dependencyManagement>
</project>
EOF
  (cd "${work}/maven" && mvn -o -q -B "-Dmaven.repo.local=${repo}" validate) || return 1
  dir="${repo}/${group//.//}/${artifact}"
  for kind in "${v}" debian; do
    cmp "${dir}/${kind}/${artifact}-${kind}.jar" /usr/share/java/qevtjs20.jar || return 1
  done
  echo "maven: ${group}:${artifact}:${v} resolved offline from ${repo}; its jar is /usr/share/java/qevtjs20.jar"
}
if command -v mvn >/dev/null; then
  check maven-offline maven_offline
else
  echo "=== maven-offline: skipped, mvn is not installed"
fi

# The i386 library beside the amd64 one; the 32-bit JVM loads its own (and runs the 32-bit jar).
java32=/usr/lib/jvm/java-17-openjdk-i386/bin/java
run32=()
jvm32_opts=()
if ! "${java32}" -version >/dev/null 2>&1; then
  run32=("$(command -v qemu-i386)")
  jvm32_opts=(-Xint)
fi
install_i386() {
  apt-get "${apt_opts[@]}" install "./${jni32}" >/dev/null && dpkg -L libqevtjs20-jni:i386 >>"${work}/files"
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
