cmake_minimum_required(VERSION 3.25)
# The jar as a named module: a program whose module-info says `requires com.zelmo.qev.nuv.j2cppaccess`
# (tests/modular) compiles against the jar on the module path with every lint and -Werror (an
# automatic module would draw the warning "requires directive for an automatic module"), then runs
# from the module path, sets and reads a PINT and a PCHAR, and finds the package in the explicit
# module of the project's version. No warning may be printed: on JDK 24 and later the caller passes
# --enable-native-access=com.zelmo.qev.nuv.j2cppaccess, which must silence the warning about loading
# the library.
# Inputs: SRC (tests/modular), WORK, JAVAC, JAR_TOOL, JAVA, RUN_PREFIX, JVM_OPTIONS, JAR (the package's),
# LIBDIR, VERSION.
file(REMOVE_RECURSE "${WORK}")
file(GLOB_RECURSE sources "${SRC}/*.java")
execute_process(
  COMMAND "${JAVAC}" --release 17 -Xlint:all -Werror -encoding UTF-8 --module-path "${JAR}" -d "${WORK}/classes"
          ${sources}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "javac on the module path (exit ${rc}):\n${out}")
endif()
# The program runs from a modular jar of its own, as programs are shipped. (An exploded module, a
# directory of classes, is also listed by the virtual machine, which a 32-bit JVM under qemu-i386
# cannot do on a file system with 64-bit directory offsets: EOVERFLOW, "Value too large".)
execute_process(
  COMMAND "${JAR_TOOL}" --create --file "${WORK}/modularcheck.jar" -C "${WORK}/classes" .
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "jar (exit ${rc}):\n${out}")
endif()
execute_process(
  COMMAND ${RUN_PREFIX} "${JAVA}" -Xcheck:jni ${JVM_OPTIONS} --module-path "${JAR}:${WORK}/modularcheck.jar"
          "-Djava.library.path=${LIBDIR}" -m modularcheck/modularcheck.Main
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit ${rc}\n--- stdout\n${out}--- stderr\n${err}---")
set(expected "module com.zelmo.qev.nuv.j2cppaccess@${VERSION} (explicit): PINT 42, PCHAR modular\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "the modular program failed or printed something else than\n${expected}")
endif()
string(TOLOWER "${err}" err_lower)
if(err_lower MATCHES "warning")
  message(FATAL_ERROR "the modular program printed a warning")
endif()
