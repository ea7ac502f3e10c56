#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, as root. Safe to run again: it installs only
# what is missing.
#   scripts/setup.sh example   what the x86_64 build of the library, the jar and the worked example
#                              needs: a C and C++ compiler, make, cmake and the 64-bit JDK 17
#   scripts/setup.sh package ARCH...
#                              what building the Debian packages of those architectures needs
#                              (scripts/package.sh): debhelper, lintian, the JDK, and for i386 and
#                              arm64 their JDK and the toolchain that builds for them
#   scripts/setup.sh [all]     everything the tests of every target need: also the i386 and arm64
#                              architectures with their JDKs and libraries, the cross and sanitizer
#                              toolchains, googletest, junit5, qemu-user, the test locales, and what
#                              the package test needs (packaging, Maven with Debian's plugins)
set -euo pipefail

profile=${1:-all}
shift || true
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
add_architecture() {
  if [[ "$1" != "$(dpkg --print-architecture)" ]] && ! dpkg --print-foreign-architectures | grep -qx "$1"; then
    dpkg --add-architecture "$1"
  fi
}

# Building the Debian packages (scripts/package.sh) of one architecture. The i386 and arm64 packages
# are built with the same toolchains as the tests (g++-multilib; clang over binutils-aarch64-linux-gnu),
# plus the binutils of the architecture that debhelper strips and reads the library with.
package_needs() { # arch
  local arch=$1
  echo dpkg-dev debhelper maven-repo-helper lintian build-essential cmake openjdk-17-jdk-headless
  case "${arch}" in
    amd64) ;;
    i386) echo g++-multilib binutils-i686-linux-gnu openjdk-17-jdk-headless:i386 ;;
    arm64) echo clang binutils-aarch64-linux-gnu libc6-dev:arm64 libstdc++-12-dev:arm64 libgcc-12-dev:arm64 \
                openjdk-17-jdk-headless:arm64 ;;
    *) echo "setup: no packages for architecture ${arch} (amd64, i386, arm64)" >&2; exit 2 ;;
  esac
}
# The package test: the packages of amd64 and i386, the 32-bit JVM beside the 64-bit one (under
# qemu-i386 where the kernel cannot run it), pkg-config, and an offline Maven build with Debian's
# plugin packages (Maven's own plugins are not in Debian's repository otherwise).
package_test_needs() {
  package_needs amd64
  package_needs i386
  echo pkg-config qemu-user maven libmaven-resources-plugin-java libmaven-compiler-plugin-java \
       libmaven-jar-plugin-java libsurefire-java
}

case "${profile}" in
  example)
    # The example runs in LANG=C.UTF-8, which the C library provides without the locales package.
    wanted=(gcc g++ make cmake openjdk-17-jdk-headless:amd64)
    ;;
  package)
    (($#)) || { echo "setup: package needs one or more architectures" >&2; exit 2; }
    wanted=()
    # Every architecture named is known before the machine is changed.
    for arch in "$@"; do
      package_needs "${arch}" >/dev/null || exit 2
    done
    for arch in "$@"; do
      add_architecture "${arch}"
      read -r -a more <<<"$(package_needs "${arch}" | tr '\n' ' ')"
      wanted+=("${more[@]}")
    done
    ;;
  all)
    # The i386 and arm64 packages come from Debian's multiarch archive. Adding an architecture leaves
    # the package lists without it, so the install below updates them first (it does whenever it
    # installs).
    for arch in i386 arm64; do
      add_architecture "${arch}"
    done
    # The aarch64 target is built by clang over binutils-aarch64-linux-gnu and the arm64 C and C++
    # libraries, not by g++-aarch64-linux-gnu: that package and g++-multilib remove each other.
    wanted=(build-essential cmake g++-multilib openjdk-17-jdk-headless openjdk-17-jdk-headless:i386
            openjdk-17-jdk-headless:arm64 binutils-aarch64-linux-gnu libc6-dev:arm64 libstdc++-12-dev:arm64
            libgcc-12-dev:arm64
            googletest junit5 locales clang libclang-rt-14-dev gnuplot-nox qemu-user pkg-config)
    read -r -a more <<<"$(package_test_needs | tr '\n' ' ')"
    wanted+=("${more[@]}")
    ;;
  *)
    echo "setup: unknown profile ${profile} (example, package ARCH..., or all)" >&2
    exit 2
    ;;
esac

need_pkgs=()
for p in "${wanted[@]}"; do
  have_pkg "$p" || need_pkgs+=("$p")
done

if ((${#need_pkgs[@]})); then
  echo "setup: installing ${need_pkgs[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another package manager may hold the lock for a while (an unattended upgrade, a setup step):
  # wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
fi

if [[ ${profile} == all ]]; then
  # Locales used by the locale-dependent tests.
  # localedef exits with 1 when it only warned (GBK is not ASCII-compatible, for one) and the locale
  # was written all the same, so success is judged by the locale being there afterwards.
  # The list is taken whole before it is searched: grep -q leaving early would end locale with
  # SIGPIPE, which pipefail counts as a failure.
  have_locale() {
    local all
    all=$(locale -a 2>/dev/null)
    grep -qix "$(echo "$1" | sed 's/-//g')" <<<"${all}"
  }
  gen_locale() { # name charmap source
    local name=$1 charmap=$2 src=$3 rc=0 out
    have_locale "$name" && return 0
    echo "setup: generating locale $name"
    out=$(localedef -i "$src" -f "$charmap" "$name" 2>&1) || rc=$?
    if ! have_locale "$name"; then
      echo "setup: cannot generate the locale $name (source $src, charmap $charmap; localedef exit status $rc)." >&2
      [[ -n ${out} ]] && echo "${out}" >&2
      echo "setup: the locale tests need it; check that the package locales is installed and that" \
           "/usr/share/i18n/locales/$src and /usr/share/i18n/charmaps/$charmap.gz exist." >&2
      exit 1
    fi
  }
  gen_locale en_US.ISO-8859-1 ISO-8859-1 en_US
  gen_locale zh_CN.GBK GBK zh_CN
  gen_locale en_US.UTF-8 UTF-8 en_US
fi
echo "setup: done (${profile}${*:+ $*})"
