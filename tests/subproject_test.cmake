cmake_minimum_required(VERSION 3.25)
# Builds tests/subproject, a project that pulls in this source tree with add_subdirectory and with
# FetchContent (offline, from the tree itself), and runs the worked example from it with JAVA_HOME
# unset (the test's environment): the JDK is the one of the javac on the PATH. On the host target it
# also configures the whole tree as a project of its own with no JDK named anywhere (tests included,
# so the JVM library too).
# Arguments: SRC, WORK, TOOLCHAIN, TARGET_JAVA_HOME, RUN_PREFIX, JVM_OPTIONS.
if(DEFINED ENV{JAVA_HOME})
  message(FATAL_ERROR "JAVA_HOME is set in the test's environment; the test runs without it")
endif()
file(REMOVE_RECURSE "${WORK}")

set(common "-DQEV_TREE=${SRC}")
if(TOOLCHAIN)
  # A cross build names the target's JDK; the host's javac gives the host's.
  list(APPEND common "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DQEV_TARGET_JAVA_HOME=${TARGET_JAVA_HOME}")
endif()

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

foreach(route IN ITEMS add_subdirectory FetchContent)
  set(dir "${WORK}/${route}")
  step("${route}: configuring" ${CMAKE_COMMAND} -S "${SRC}/tests/subproject" -B "${dir}"
    -DQEV_ROUTE=${route} ${common})
  if(NOT out MATCHES "qevtjs20 through ${route}: jar ")
    message(FATAL_ERROR "${route}: the project did not report the jar:\n${out}")
  endif()
  step("${route}: building the glue and the Java classes"
    ${CMAKE_COMMAND} --build "${dir}" --parallel 2 --target consumerglue consumer_example)
  message("${route}: glue and Java classes built")
endforeach()

# The example runs where the host's JVM can load the target's libraries.
if(NOT TOOLCHAIN)
  step("running the example" ${CMAKE_COMMAND} --build "${WORK}/add_subdirectory" --target run_example)
  message("${out}")
  foreach(expected "gives the same PINT back: true" "released: every wrapper closed")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the example did not print \"${expected}\"")
    endif()
  endforeach()

  step("configuring the tree by itself, no JDK named" ${CMAKE_COMMAND} -S "${SRC}" -B "${WORK}/plain")
  if(NOT out MATCHES "JDK of the target: ([^\n]*)")
    message(FATAL_ERROR "the tree did not report its JDK:\n${out}")
  endif()
  set(home "${CMAKE_MATCH_1}")
  file(STRINGS "${WORK}/plain/CMakeCache.txt" jvm REGEX "^JAVA_JVM_LIBRARY:FILEPATH=")
  if(NOT EXISTS "${home}/include/jni.h" OR NOT jvm MATCHES "=${home}/lib/")
    message(FATAL_ERROR "the JDK found (${home}) has no jni.h, or the JVM library is not its own: ${jvm}")
  endif()
endif()
message("subproject: add_subdirectory and FetchContent give qevtjs20::qevtjs20 and QEVTJS20_JAR")
