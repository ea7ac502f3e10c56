# Runs every test of one GoogleTest program in one process (under the target's emulator, if any),
# passes its output on, and ends with one line per test that did not pass, named as CTest names the
# test where each runs in a process of its own (<kind>.<program>.<Suite>.<Test>), so a failure
# found under emulation can be run again by itself. A program that stops in the middle of a test
# (a crash, the timeout) is reported with the test it was running.
# Arguments: PROGRAM, RUN_PREFIX (a list, may be empty), ARGS (a list, may be empty), NAME_PREFIX,
# TIMEOUT (seconds).
execute_process(COMMAND ${RUN_PREFIX} "${PROGRAM}" ${ARGS}
  TIMEOUT ${TIMEOUT}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
message("${out}")

# GoogleTest's result lines: "[ RUN      ] Suite.Test", "[       OK ] Suite.Test (n ms)",
# "[  FAILED  ] Suite.Test, where GetParam() = ... (n ms)", "[  SKIPPED ] Suite.Test (n ms)". The
# summary at the end repeats the failed names without a time; those lines are left out.
# Brackets are taken out first: CMake does not split a list inside [...], so one unbalanced bracket
# in a test's output (a Java array's "[B@1b6d3586") would join every later line into one.
string(REPLACE ";" "," out "${out}")
string(REPLACE "[" "<" out "${out}")
string(REPLACE "]" ">" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(running "")
set(failed "")
set(passed 0)
set(skipped 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^< RUN      > ([^ ]+)")
    set(running "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^<       OK > ([^ ,]+)")
    math(EXPR passed "${passed} + 1")
    set(running "")
  elseif(line MATCHES "^<  SKIPPED > ([^ ,]+) \\(")
    math(EXPR skipped "${skipped} + 1")
    set(running "")
  elseif(line MATCHES "^<  FAILED  > ([^ ,]+)[ ,].*\\(.*\\)$")
    list(APPEND failed "${CMAKE_MATCH_1}")
    set(running "")
  endif()
endforeach()

list(LENGTH failed failed_count)
message("${NAME_PREFIX}*: ${passed} passed, ${skipped} skipped, ${failed_count} failed")
foreach(name IN LISTS failed)
  message("FAILED: ${NAME_PREFIX}${name}")
endforeach()
if(running)
  message("FAILED: ${NAME_PREFIX}${running} (the program stopped in it: ${rc})")
endif()
if(NOT rc EQUAL 0 OR failed OR running)
  message(FATAL_ERROR "${PROGRAM} failed (${rc})")
endif()
