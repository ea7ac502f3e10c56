#!/usr/bin/env bash
# Builds the Debian packages of libqevtjs20 into dist/:
#   libqevtjs20-jni_<v>_<arch>.deb   the library (one per architecture, Multi-Arch: same)
#   libqevtjs20-dev_<v>_<arch>.deb   header, CMake package, pkg-config file (per architecture)
#   libqevtjs20-java_<v>_all.deb     the jar of the 64-bit targets, sources, Javadoc, Maven POM
# Each architecture is built in build/package/<arch> (library and jars only) with Debian's build
# flags, installed per component into a staging tree and packed with dpkg-deb; lintian checks every
# package and the script fails on any error or on a warning not listed in
# packaging/debian/lintian-accepted. The version is the project's (CMakeLists.txt) plus the Debian
# revision below.
# Installs what is missing first (run as root on Debian).
# Usage: scripts/package.sh [amd64|i386|arm64 ...]   (default: every one this machine builds)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

debian_revision=1
host_arch=$(dpkg --print-architecture)
arches=("$@")
if ((${#arches[@]} == 0)); then
  case "${host_arch}" in
    amd64) arches=(amd64 i386 arm64) ;;
    *) arches=("${host_arch}") ;;
  esac
fi

toolchain_of() {
  case "$1" in
    amd64) echo "" ;;
    i386) echo "${root}/cmake/i386-linux.cmake" ;;
    arm64) echo "${root}/cmake/aarch64-linux.cmake" ;;
    *) echo "package.sh: no target for architecture $1 (amd64, i386, arm64)" >&2; return 1 ;;
  esac
}

# File dates and the changelog's date come from the last commit, so that two runs over the same
# tree give the same packages and the Multi-Arch: same packages carry identical shared files.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
maintainer=$(cat packaging/debian/maintainer)
dist=dist
work=build/package
mkdir -p "${dist}" "${work}"

# Writes DEBIAN/control from a template; the sed expressions fill the @...@ fields.
write_control() { # template stage sed-args...
  local template=$1 stage=$2
  shift 2
  mkdir -p "${stage}/DEBIAN"
  # Installed-Size is filled in by finish_package, once every file is in place.
  sed -e "s|@VERSION@|${deb_version}|" -e "s|@MAINTAINER@|${maintainer}|" "$@" \
    "packaging/debian/${template}" >"${stage}/DEBIAN/control"
}

# Adds the copyright and changelog every package carries, the md5sums, and builds the .deb.
finish_package() { # stage name arch
  local stage=$1 name=$2 arch=$3 doc
  doc="${stage}/usr/share/doc/${name}"
  mkdir -p "${doc}"
  install -m 644 packaging/debian/copyright "${doc}/copyright"
  sed -e "s|@VERSION@|${deb_version}|" -e "s|@UPSTREAM_VERSION@|${version}|" -e "s|@MAINTAINER@|${maintainer}|" \
    -e "s|@DATE@|$(date -R -u -d "@${SOURCE_DATE_EPOCH}")|" packaging/debian/changelog.in |
    gzip -9n >"${doc}/changelog.Debian.gz"
  chmod 644 "${doc}/changelog.Debian.gz"
  sed -i "s|^Installed-Size: .*|Installed-Size: $(du -sk --exclude=DEBIAN "${stage}" | cut -f1)|" "${stage}/DEBIAN/control"
  find "${stage}" -type d -exec chmod 755 {} +
  find "${stage}" -type f ! -path "${stage}/DEBIAN/*" -exec chmod 644 {} +
  find "${stage}" -exec touch -h -d "@${SOURCE_DATE_EPOCH}" {} +
  (cd "${stage}" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 -r md5sum) \
    >"${stage}/DEBIAN/md5sums"
  chmod 644 "${stage}"/DEBIAN/*
  local deb="${dist}/${name}_${deb_version}_${arch}.deb"
  dpkg-deb --root-owner-group -Zxz --build "${stage}" "${deb}" >/dev/null
  echo "=== ${deb}"
  built+=("${deb}")
}

built=()
java_built=no
for arch in "${arches[@]}"; do
  toolchain=$(toolchain_of "${arch}")
  triplet=$(dpkg-architecture -a"${arch}" -qDEB_HOST_MULTIARCH 2>/dev/null)
  jdk=/usr/lib/jvm/java-17-openjdk-${arch}
  build="${work}/${arch}"
  echo "=== ${arch}: configure and build (${build})"
  # Debian's build flags for the architecture (hardening, optimisation); the toolchain file adds its
  # own. CMake reads no CPPFLAGS, so they join the compiler flags.
  cppflags=$(DEB_HOST_ARCH=${arch} dpkg-buildflags --get CPPFLAGS 2>/dev/null)
  export CFLAGS="$(DEB_HOST_ARCH=${arch} dpkg-buildflags --get CFLAGS 2>/dev/null) ${cppflags}"
  export CXXFLAGS="$(DEB_HOST_ARCH=${arch} dpkg-buildflags --get CXXFLAGS 2>/dev/null) ${cppflags}"
  export LDFLAGS="$(DEB_HOST_ARCH=${arch} dpkg-buildflags --get LDFLAGS 2>/dev/null)"
  # The jar of a 32-bit target (address fields of type int) belongs to that architecture alone.
  bits=$(dpkg-architecture -a"${arch}" -qDEB_HOST_ARCH_BITS 2>/dev/null)
  bits_args=()
  ((bits == 32)) && bits_args=("-DQEV_INSTALL_JARDIR=lib/${triplet}/qevtjs20")
  args=(-S . -B "${build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEV_BUILD_TESTS=OFF -DQEV_BUILD_BENCH=OFF
        -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_INSTALL_LIBDIR=lib/${triplet}" -DQEV_PC_RELOCATABLE=OFF
        "-DQEV_TARGET_JAVA_HOME=${jdk}" "${bits_args[@]}")
  [[ -n "${toolchain}" ]] && args+=("-DCMAKE_TOOLCHAIN_FILE=${toolchain}")
  cmake "${args[@]}" >"${build}.configure.log" 2>&1 || { cat "${build}.configure.log"; exit 1; }
  cmake --build "${build}" --target qevtjs20 -j 2 >"${build}.build.log" 2>&1 || { tail -n 60 "${build}.build.log"; exit 1; }
  unset CFLAGS CXXFLAGS LDFLAGS

  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${build}/CMakeCache.txt")
  deb_version="${version}-${debian_revision}"
  major=${version%%.*}
  stage="${work}/stage-${arch}"
  rm -rf "${stage}"
  for component in jni dev java; do
    DESTDIR="${root}/${stage}/${component}" cmake --install "${build}" --component "${component}" --strip >/dev/null
  done

  # libqevtjs20-jni: dependencies from the library's needs (dpkg-shlibdeps reads the packages of the
  # architecture's libraries), a shlibs file for packages whose libraries link against it, and the
  # ldconfig trigger for the SONAME link.
  jni="${stage}/jni"
  lib="${jni}/usr/lib/${triplet}/libqevtjs20.so.${version}"
  shlibdeps_dir="${work}/shlibdeps-${arch}"
  rm -rf "${shlibdeps_dir}" && mkdir -p "${shlibdeps_dir}/debian"
  printf 'Source: libqevtjs20\n\nPackage: libqevtjs20-jni\nArchitecture: any\n' >"${shlibdeps_dir}/debian/control"
  depends=$(cd "${shlibdeps_dir}" && DEB_HOST_ARCH=${arch} dpkg-shlibdeps -O -e"${root}/${lib}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
  [[ -n "${depends}" ]] || { echo "package.sh: dpkg-shlibdeps found no dependencies for ${lib}"; exit 1; }
  jar_note=""
  if [[ -d "${stage}/java/usr/lib/${triplet}/qevtjs20" ]]; then
    # A 32-bit target's jar declares `handle` as int: it ships here, beside the library it matches.
    # Only the class jar and its link: the sources and Javadoc are those of libqevtjs20-java but for
    # the field type.
    mkdir -p "${jni}/usr/lib/${triplet}/qevtjs20"
    cp -a "${stage}/java/usr/lib/${triplet}/qevtjs20/qevtjs20-${version}.jar" \
      "${stage}/java/usr/lib/${triplet}/qevtjs20/qevtjs20.jar" "${jni}/usr/lib/${triplet}/qevtjs20/"
    jar_note="
 .
 On this 32-bit architecture a C address is a Java int, and the matching jar
 is /usr/lib/${triplet}/qevtjs20/qevtjs20.jar; the jar in
 libqevtjs20-java is for 64-bit JVMs."
  fi
  write_control libqevtjs20-jni.control "${jni}" -e "s|@ARCH@|${arch}|" -e "s|@DEPENDS@|${depends}|"
  # The description is the control file's last field: the note continues it.
  [[ -n "${jar_note}" ]] && printf '%s\n' "${jar_note#$'\n'}" >>"${jni}/DEBIAN/control"
  echo "libqevtjs20 ${major} libqevtjs20-jni (>= ${version})" >"${jni}/DEBIAN/shlibs"
  echo "activate-noawait ldconfig" >"${jni}/DEBIAN/triggers"
  finish_package "${jni}" libqevtjs20-jni "${arch}"

  # libqevtjs20-dev: needs the library, the JDK whose JNI headers its CMake and pkg-config files name,
  # and (64-bit targets) the jar the CMake package's QEVTJS20_JAR names.
  dev="${stage}/dev"
  jdk_package=$(dpkg-query -S "${jdk}/include/jni.h" | cut -d: -f1 | head -n1)
  dev_depends="libqevtjs20-jni (= ${deb_version}), ${jdk_package}"
  ((bits == 64)) && dev_depends+=", libqevtjs20-java (= ${deb_version})"
  write_control libqevtjs20-dev.control "${dev}" -e "s|@ARCH@|${arch}|" -e "s|@DEPENDS@|${dev_depends}|"
  finish_package "${dev}" libqevtjs20-dev "${arch}"

  # libqevtjs20-java: from the first 64-bit target built; the jar is the same for all of them.
  if [[ "${java_built}" == no && -d "${stage}/java/usr/share/java" ]]; then
    java="${stage}/java"
    pom="${build}/qevtjs20.pom"
    group=$(sed -n 's|.*<groupId>\(.*\)</groupId>.*|\1|p' "${pom}" | head -n1)
    artifact=$(sed -n 's|.*<artifactId>\(.*\)</artifactId>.*|\1|p' "${pom}" | head -n1)
    # The module's name, as the jar's descriptor (module-info.class) gives it: "<name>@<version> <where>".
    module=$(jar --describe-module --file "${java}/usr/share/java/qevtjs20-${version}.jar" | sed -n '1s/[@ ].*//p')
    [[ -n "${module}" ]] || { echo "package.sh: the jar names no module"; exit 1; }
    # Debian's Maven repository: the artifact under its version and under the version "debian",
    # each a POM and a link to the jar in /usr/share/java.
    repo="${java}/usr/share/maven-repo/${group//.//}/${artifact}"
    for v in "${version}" debian; do
      mkdir -p "${repo}/${v}"
      sed "0,/<version>${version}<\/version>/s||<version>${v}</version>|" "${pom}" >"${repo}/${v}/${artifact}-${v}.pom"
      # The class jar, and the sources and Javadoc jars under Maven's classifiers.
      for kind in "" -sources -javadoc; do
        if [[ -z "${kind}" ]]; then file="qevtjs20-${version}.jar"; else file="qevtjs20${kind}.jar"; fi
        ln -s "$(realpath -m --relative-to="${repo}/${v}" "${java}/usr/share/java/${file}")" \
          "${repo}/${v}/${artifact}-${v}${kind}.jar"
      done
    done
    write_control libqevtjs20-java.control "${java}" -e "s|@DEPENDS@|libqevtjs20-jni (= ${deb_version})|" \
      -e "s|@MODULE@|${module}|" -e "s|@GROUP@|${group}|" -e "s|@ARTIFACT@|${artifact}|"
    finish_package "${java}" libqevtjs20-java all
    java_built=yes
  fi
done

# lintian: no error, and no warning but those listed with their reasons in lintian-accepted.
accepted_warning() { # a "W: package: tag [pointer]" line
  local line=$1 tag pointer reason
  while read -r tag pointer reason; do
    [[ -z "${tag}" || "${tag}" == \#* ]] && continue
    [[ "${line}" =~ ^W:\ [^:]+:\ ${tag}( |$) ]] || continue
    [[ "${pointer}" == - || "${line}" == *"${pointer}"* ]] && return 0
  done <packaging/debian/lintian-accepted
  return 1
}
echo "=== lintian"
status=0
# One run over every package: lintian's start-up is most of its time.
report=$(lintian --tag-display-limit 0 "${built[@]}" 2>&1 | grep -v '^running with root privileges' || true)
[[ -n "${report}" ]] && echo "${report}"
if grep -qE '^E: ' <<<"${report}"; then
  echo "package.sh: lintian reports errors"
  status=1
fi
while read -r line; do
  [[ "${line}" == W:* ]] || continue
  if ! accepted_warning "${line}"; then
    echo "package.sh: not in packaging/debian/lintian-accepted: ${line}"
    status=1
  fi
done <<<"${report}"
((status == 0)) && echo "=== packages in ${dist}/: ${built[*]##*/}"
exit "${status}"
