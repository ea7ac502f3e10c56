# Target facts that the build and the tests need: the Java type of a C address and, for a target
# whose programs this machine cannot run (a 32-bit build on a kernel without 32-bit support, an
# aarch64 build on another processor), the user-mode emulator that runs them.

# qev_set_address_width(<bits>): the words with which the Java templates spell a C address of 32 or
# 64 bits, set in the caller's scope: QEV_JAVA_ADDRESS_TYPE (the type of handle and opaque: int or
# long), QEV_ADDRESS_MASK (the mask that reads it without sign) and QEV_ADDRESS_BITS. The build
# takes the target's width; a test may write a Java side of the other width from the same templates.
macro(qev_set_address_width bits)
  set(QEV_ADDRESS_BITS ${bits})
  if(QEV_ADDRESS_BITS EQUAL 64)
    set(QEV_JAVA_ADDRESS_TYPE long)
    set(QEV_ADDRESS_MASK -1L)
  elseif(QEV_ADDRESS_BITS EQUAL 32)
    set(QEV_JAVA_ADDRESS_TYPE int)
    set(QEV_ADDRESS_MASK 0xFFFFFFFFL)
  else()
    message(FATAL_ERROR "qev_set_address_width: ${bits} bits; a C address has 32 or 64")
  endif()
endmacro()
math(EXPR _qev_target_bits "${CMAKE_SIZEOF_VOID_P} * 8")
qev_set_address_width(${_qev_target_bits})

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
