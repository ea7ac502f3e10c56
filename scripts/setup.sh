#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian machine, as root, and generates the
# locales the tests use. Safe to run again: it installs only what is missing.
set -euo pipefail

need_pkgs=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386

fi

for p in build-essential cmake g++-multilib openjdk-17-jdk-headless openjdk-17-jdk-headless:i386 \
         googletest junit5 locales clang libclang-rt-14-dev gnuplot-nox qemu-user pkg-config; do
  have_pkg "$p" || need_pkgs+=("$p")
done

if ((${#need_pkgs[@]})); then
  echo "setup: installing ${need_pkgs[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
fi

# Locales used by the locale-dependent tests.
gen_locale() { # name charmap source
  local name=$1 charmap=$2 src=$3
  if ! locale -a 2>/dev/null | grep -qix "$(echo "$name" | sed 's/-//g')"; then
    echo "setup: generating locale $name"
    localedef -i "$src" -f "$charmap" "$name" || true
  fi
}
gen_locale en_US.ISO-8859-1 ISO-8859-1 en_US
gen_locale zh_CN.GBK GBK zh_CN
gen_locale en_US.UTF-8 UTF-8 en_US
echo "setup: done"
