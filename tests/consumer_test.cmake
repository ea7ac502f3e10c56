cmake_minimum_required(VERSION 3.25)
# Installs the package from BUILD into a staging prefix and moves the tree elsewhere (both package
# files must derive their paths from where they are), then builds and runs the worked example against
# it as consumer projects would, with JAVA_HOME unset (the test's environment):
#   - examples/ through find_package(qevtjs20), the wrapper classes loaded first;
#   - tests/package/consumer through find_package, the glue library loaded first (CMake links the
#     glue with the library's directory as run path);
#   - tests/package/consumer through pkg-config's flags, linked with pkg-config's libdir as run path
#     (what a prefix outside the linker's search path needs), in both orders;
#   - on the host target, the CMake package when the JDK it was built with is gone: it finds jni.h
#     through the javac on the PATH; and an install from a configured but unbuilt tree fails before
#     it copies anything.
# Every run must end with every wrapper released and the glue's registry lookup returning the very
# PINT that Java registered (one copy of the library in the process).
# Arguments: BUILD, SRC, WORK, TARGET_JAVA_HOME, RUN_PREFIX, JVM_OPTIONS, TOOLCHAIN.
if(DEFINED ENV{JAVA_HOME})
  message(FATAL_ERROR "JAVA_HOME is set in the test's environment; the test runs without it")
endif()
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/stage" RESULT_VARIABLE rc
  OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
file(RENAME "${WORK}/stage" "${WORK}/prefix")
set(prefix "${WORK}/prefix")
foreach(f lib/libqevtjs20.so lib/libqevtjs20.so.2 lib/jni/libqevtjs20.so include/qevtjs20.h
          share/java/qevtjs20.jar share/java/qevtjs20-sources.jar share/java/qevtjs20-javadoc.jar
          lib/cmake/qevtjs20/qevtjs20Config.cmake lib/pkgconfig/qevtjs20.pc)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# Common arguments of every consumer configuration: the target's toolchain, JVM and emulator. On the
# host target the consumer finds its own java, as a user's project would.
set(common "-DCMAKE_PREFIX_PATH=${prefix}")
if(TOOLCHAIN)
  list(APPEND common "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()

# Configures, builds and runs one target of a consumer project; checks the run's output.
function(run_consumer name source_dir target)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${source_dir}" -B "${WORK}/${name}" ${common} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: configuring against the installed package failed:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/${name}" --target ${target}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("--- ${name}, ${target}:\n${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: building or running ${target} failed")
  endif()
  foreach(expected "gives the same PINT back: true" "released: every wrapper closed")
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: ${target} did not print \"${expected}\"")
    endif()
  endforeach()
endfunction()

set(target_jvm "")
if(TOOLCHAIN)
  set(target_jvm "${TARGET_JAVA_HOME}/bin/java")
endif()
set(example_java_home "")
if(TOOLCHAIN)
  set(example_java_home "${TARGET_JAVA_HOME}")
endif()
run_consumer(example "${SRC}/examples" run_example "-DQEV_EXAMPLE_TARGET_JAVA_HOME=${example_java_home}"
  "-DQEV_EXAMPLE_RUN_PREFIX=${RUN_PREFIX}" "-DQEV_EXAMPLE_JVM_OPTIONS=${JVM_OPTIONS}")
set(consumer_args "-DQEV_EXAMPLE_SRC=${SRC}/examples" "-DQEV_RUN_JAVA=${target_jvm}"
  "-DQEV_RUN_PREFIX=${RUN_PREFIX}" "-DQEV_JVM_OPTIONS=${JVM_OPTIONS}" "-DQEV_LIBRARY_PATH=${prefix}/lib")
run_consumer(cmake-route "${SRC}/tests/package/consumer" run_glue_first -DQEV_ROUTE=find_package ${consumer_args})
run_consumer(pc-route "${SRC}/tests/package/consumer" run_wrappers_first
  -DQEV_ROUTE=pkg-config -DQEV_RPATH_FROM_PC=ON ${consumer_args})
run_consumer(pc-route "${SRC}/tests/package/consumer" run_glue_first
  -DQEV_ROUTE=pkg-config -DQEV_RPATH_FROM_PC=ON ${consumer_args})

# The pkg-config file names the installed tree, wherever it was moved to.
execute_process(COMMAND pkg-config --cflags --libs "${prefix}/lib/pkgconfig/qevtjs20.pc"
  OUTPUT_VARIABLE flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT flags MATCHES "-I${prefix}/lib/pkgconfig/\\.\\./\\.\\./include( |$)"
   OR NOT flags MATCHES "-L${prefix}/lib/pkgconfig/\\.\\./\\.\\./lib -lqevtjs20")
  message(FATAL_ERROR "pkg-config flags do not name the installed tree: ${flags}")
endif()

# Without the JDK the library was built with, the CMake package finds the headers of the JDK whose
# javac is on the PATH. Checked on the host target, whose glue compiles with any host JDK's headers.
if(NOT TOOLCHAIN)
  file(COPY "${prefix}/" DESTINATION "${WORK}/prefix-moved-jdk")
  set(config "${WORK}/prefix-moved-jdk/lib/cmake/qevtjs20/qevtjs20Config.cmake")
  file(READ "${config}" text)
  string(REGEX REPLACE "set\\(dirs \"[^\"]*\"\\)" "set(dirs \"${WORK}/no-such-jdk/include\")" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "the recorded JNI include directories were not found in ${config}")
  endif()
  file(WRITE "${config}" "${changed}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SRC}/tests/package/consumer" -B "${WORK}/jdk-fallback"
      "-DCMAKE_PREFIX_PATH=${WORK}/prefix-moved-jdk" "-DQEV_EXAMPLE_SRC=${SRC}/examples"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/jdk-fallback" --target sensorglue
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the CMake package found no JNI headers without its build's JDK:\n${out}")
  endif()
endif()
# An install from a tree that is configured but not built stops before it copies anything.
if(NOT TOOLCHAIN)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SRC}" -B "${WORK}/unbuilt" -DQEV_BUILD_TESTS=OFF
      -DQEV_BUILD_BENCH=OFF "-DQEV_TARGET_JAVA_HOME=${TARGET_JAVA_HOME}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring an unbuilt tree failed:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${WORK}/unbuilt" --prefix "${WORK}/unbuilt-prefix"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps a long message at word breaks, so match it with its whitespace folded.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
  if(rc EQUAL 0 OR EXISTS "${WORK}/unbuilt-prefix" OR NOT flat MATCHES "nothing was installed")
    message(FATAL_ERROR "installing an unbuilt tree did not stop before copying:\n${out}")
  endif()
endif()
message("consumer routes: find_package and pkg-config, both load orders, from a moved install")
