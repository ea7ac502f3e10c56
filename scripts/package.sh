#!/usr/bin/env bash
# Builds the Debian packages of libqevtjs20 from debian/ with dpkg-buildpackage into dist/:
#   libqevtjs20-2_<v>_<arch>.deb         the library, named after its SONAME (Multi-Arch: same)
#   libqevtjs20-2-dbgsym_<v>_<arch>.deb  its debug information
#   libqevtjs20-jni_<v>_<arch>.deb       the name the JVM loads (jni/libqevtjs20.so); the 32-bit jar
#   libqevtjs20-dev_<v>_<arch>.deb       header, link, CMake package, pkg-config file
#   libqevtjs20-java_<v>_all.deb         the 64-bit jar, its sources and Javadoc, the Maven artifact
# Each architecture is built from a clean copy of the tree in <work>/<arch>/: the machine's own
# architecture natively (with the architecture-independent package), the others as cross builds
# (debian/rules says which toolchain builds them and why). lintian --pedantic checks every package;
# the script fails on any error, and on any warning not listed with its reason in
# debian/lintian-accepted.
# Installs what packaging needs first (scripts/setup.sh package; run as root on Debian).
# Usage: scripts/package.sh [--work DIR] [--dist DIR] [amd64|i386|arm64 ...]
#   (default: every architecture this machine builds; work build/package, dist dist in the tree; a
#   relative DIR given is taken from the current directory)
set -euo pipefail

work=build/package
dist=dist
arches=()
while (($#)); do
  case "$1" in
    --work | --dist)
      [[ $# -ge 2 && -n "$2" ]] || { echo "package.sh: $1 needs a directory" >&2; exit 2; }
      [[ "$2" == /* ]] && dir=$2 || dir="$(pwd)/$2"
      if [[ "$1" == --work ]]; then work=${dir}; else dist=${dir}; fi
      shift 2
      ;;
    -*) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    *) arches+=("$1"); shift ;;
  esac
done
cd "$(dirname "$0")/.."
root=$(pwd)
host_arch=$(dpkg --print-architecture)
if ((${#arches[@]} == 0)); then
  case "${host_arch}" in
    amd64) arches=(amd64 i386 arm64) ;;
    *) arches=("${host_arch}") ;;
  esac
fi

bash scripts/setup.sh package "${arches[@]}"

# The packages' version is debian/changelog's; its upstream part must be the project's version.
deb_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
source_name=$(dpkg-parsechangelog -l debian/changelog -S Source)
project_version=$(sed -n 's/^project(qevtjs20 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ "${deb_version%-*}" != "${project_version}" ]]; then
  echo "package.sh: debian/changelog is at ${deb_version}, the project at ${project_version}:" \
       "add a changelog entry (dch -v ${project_version}-1)" >&2
  exit 1
fi

# The tree to build: the files git knows (tracked, and new ones not ignored) as they are in the work
# tree, or the whole tree but its build outputs when it is no git checkout.
tree_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
      [[ -e "${f}" || -L "${f}" ]] && printf '%s\0' "${f}"
    done
  else
    find . -path ./build -prune -o -path ./dist -prune -o -path ./.git -prune -o ! -type d -printf '%P\0'
  fi
}

mkdir -p "${dist}" "${work}"
work=$(cd "${work}" && pwd)
built=()
changes=()
for arch in "${arches[@]}"; do
  dir="${work}/${arch}"
  src="${dir}/${source_name}-${deb_version%-*}"
  rm -rf "${dir}" && mkdir -p "${src}"
  tree_files | tar --null -cf - -T - | tar -xf - -C "${src}"
  if [[ "${arch}" == "${host_arch}" ]]; then
    options=(-b)
  else
    options=(-a"${arch}" -Pcross,nocheck -B)
  fi
  echo "=== ${arch}: dpkg-buildpackage ${options[*]} (${src})"
  log="${dir}/build.log"
  if ! (cd "${src}" && dpkg-buildpackage "${options[@]}" -us -uc -j"$(nproc)") >"${log}" 2>&1; then
    tail -n 60 "${log}"
    echo "package.sh: the ${arch} build failed; its log is ${log}" >&2
    exit 1
  fi
  for deb in "${dir}"/*.deb; do
    cp "${deb}" "${dist}/"
    built+=("${dist}/${deb##*/}")
    echo "=== ${dist}/${deb##*/}"
  done
  changes+=("${dir}"/*.changes)
done

# lintian: no error, and no warning (nor pedantic note) but those listed with their reasons in
# debian/lintian-accepted.
accepted() { # a "W: package: tag [pointer]" line
  local line=$1 tag pointer reason
  while read -r tag pointer reason; do
    [[ -z "${tag}" || "${tag}" == \#* ]] && continue
    [[ "${line}" =~ ^[WP]:\ [^:]+:\ ${tag}( |$) ]] || continue
    [[ "${pointer}" == - || "${line}" == *"${pointer}"* ]] && return 0
  done <debian/lintian-accepted
  return 1
}
echo "=== lintian --pedantic"
status=0
# One run over every package: lintian's start-up is most of its time.
report=$(lintian --pedantic --tag-display-limit 0 "${changes[@]}" 2>&1 | grep -v '^running with root privileges' || true)
[[ -n "${report}" ]] && echo "${report}"
if grep -qE '^E: ' <<<"${report}"; then
  echo "package.sh: lintian reports errors"
  status=1
fi
while read -r line; do
  [[ "${line}" == [WP]:* ]] || continue
  if ! accepted "${line}"; then
    echo "package.sh: not in debian/lintian-accepted: ${line}"
    status=1
  fi
done <<<"${report}"
((status == 0)) && echo "=== packages in ${dist}/: ${built[*]##*/}"
exit "${status}"
