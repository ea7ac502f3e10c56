# Toolchain for the aarch64 target on an x86_64 Debian host: clang cross-compiles
# (--target=aarch64-linux-gnu) against the arm64 multiarch C and C++ libraries (libc6-dev:arm64,
# libstdc++-12-dev:arm64, libgcc-12-dev:arm64), and binutils-aarch64-linux-gnu links. Debian's gcc
# cross compiler is not used: its package and g++-multilib, which the i386 target needs, remove each
# other.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

# The binutils of the target: clang finds aarch64-linux-gnu-ld by its triple; archives, symbol
# listings and stripping use the same set.
foreach(tool IN ITEMS ar ranlib nm objcopy objdump readelf strip)
  string(TOUPPER "${tool}" TOOL)
  find_program(CMAKE_${TOOL} aarch64-linux-gnu-${tool} REQUIRED)
endforeach()

# Programs of the target run under user-mode emulation on any other host (try_run included).
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  # Needed only to run what the build makes (tests, benchmarks): cmake/Platform.cmake says so when
  # it is missing.
  find_program(QEV_QEMU_AARCH64 qemu-aarch64)
  if(QEV_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QEV_QEMU_AARCH64}")
  endif()
endif()
