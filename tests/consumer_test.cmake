cmake_minimum_required(VERSION 3.25)
# Installs the package from BUILD into a fresh prefix, then builds and runs the worked example
# against the installed package in a fresh build tree, as a consumer project would.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/prefix" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
foreach(f lib/libqevtjs20.so include/qevtjs20.h share/java/qevtjs20.jar share/java/qevtjs20-sources.jar
          share/java/qevtjs20-javadoc.jar lib/cmake/qevtjs20/qevtjs20Config.cmake lib/pkgconfig/qevtjs20.pc)
  if(NOT EXISTS "${WORK}/prefix/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
set(args -S "${SRC}/examples" -B "${WORK}/build" "-DCMAKE_PREFIX_PATH=${WORK}/prefix"
    "-DQEV_EXAMPLE_TARGET_JAVA_HOME=${TARGET_JAVA_HOME}"
    "-DQEV_EXAMPLE_RUN_PREFIX=${RUN_PREFIX}" "-DQEV_EXAMPLE_JVM_OPTIONS=${JVM_OPTIONS}")
if(TOOLCHAIN)
  list(APPEND args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the example against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/build" --target run_example RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building or running the example against the installed package failed")
endif()
# pkg-config gives a consumer the same include path.
execute_process(COMMAND pkg-config --cflags --libs "${WORK}/prefix/lib/pkgconfig/qevtjs20.pc"
  OUTPUT_VARIABLE flags RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT flags MATCHES "-lqevtjs20")
  message(FATAL_ERROR "pkg-config file unusable: ${flags}")
endif()
