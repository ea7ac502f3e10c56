# Target facts that the build and the tests need: the Java type of a C address and, for a target
# whose programs this machine cannot run (a 32-bit build on a kernel without 32-bit support, an
# aarch64 build on another processor), the user-mode emulator that runs them.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QEV_JAVA_ADDRESS_TYPE long)
  set(QEV_ADDRESS_MASK -1L)
else()
  set(QEV_JAVA_ADDRESS_TYPE int)
  set(QEV_ADDRESS_MASK 0xFFFFFFFFL)
endif()

set(QEV_RUN_PREFIX "")
set(QEV_JVM_EMULATION_OPTIONS "")
# Only a build that runs its programs (tests, benchmarks, the example) needs to know; a build of the
# library and the jar alone (the Debian packages) asks nothing of this machine's kernel.
if(QEV_BUILD_TESTS OR QEV_BUILD_BENCH OR QEV_BUILD_EXAMPLES)
  set(_qev_runs_programs TRUE)
else()
  set(_qev_runs_programs FALSE)
endif()
if(_qev_runs_programs AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  try_run(_qev_run_rc _qev_compile_ok
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/probe.c"
    NO_CACHE)
  if(NOT _qev_compile_ok)
    message(FATAL_ERROR "cannot build 32-bit programs: install g++-multilib")
  endif()
  if(NOT _qev_run_rc EQUAL 0)
    find_program(QEV_QEMU_I386 qemu-i386 REQUIRED)
    set(QEV_RUN_PREFIX "${QEV_QEMU_I386}")
    # Compiled Java code polls for safepoints through page faults, which user-mode emulation does
    # not deliver reliably; the interpreter alone runs correctly there.
    set(QEV_JVM_EMULATION_OPTIONS "-Xint")
    message(STATUS "this kernel cannot run 32-bit programs; tests run under ${QEV_QEMU_I386}")
  endif()
endif()
if(_qev_runs_programs AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$"
   AND NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "aarch64 programs need an emulator on this ${CMAKE_HOST_SYSTEM_PROCESSOR} machine: "
                        "install qemu-user (qemu-aarch64)")
  endif()
  set(QEV_RUN_PREFIX "${CMAKE_CROSSCOMPILING_EMULATOR}")
  message(STATUS "aarch64 programs and the arm64 JVM run under ${QEV_RUN_PREFIX}")
endif()
