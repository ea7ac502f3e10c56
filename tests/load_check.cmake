cmake_minimum_required(VERSION 3.25)
# Runs one case of the loader and leak-report checks in a child JVM, with the shipped library:
#   explicit          -D<property>=<library file> loads that file, with nothing on java.library.path
#   explicit-missing  a property naming no file fails, and the error names the file and the property
#   not-found         nothing anywhere: the error names the library, every place searched and the fixes
#                     (when the package's file exists on this machine, it is loaded instead)
#   glue              a glue library linked without a run path loads after NativeLibrary.load()
#   leak-report       -D<leaks>=report prints the live wrappers at exit, by class and creation site
#   leak-off          without the property nothing is tracked and nothing is printed
#   finalization-off  in a JVM run with --finalization=disabled, one note on stderr says what is not released
#   finalization-on   where finalizers run, no such note
#   leak-unknown      a value that is neither track nor report (true, 1, on) prints one warning that
#                     names the accepted values, and nothing is tracked; an empty value prints nothing
#   address-width     a Java side of the other address width fails with an error that names the jar
#                     this virtual machine needs: the project's jar before the library is loaded, a
#                     Java side written to the contract alone at its first address field; at this
#                     width the latter works
# Inputs: CASE, JAVA, RUN_PREFIX, JVM_OPTIONS, CLASSPATH, LIB (the library file), GLUE_DIR, WORK,
# FALLBACK (the package's file for the target's architecture); for address-width, BITS (the
# target's address width), OTHER_WIDTH_JAR and OTHER_WIDTH_FIXTURE (the project's jar and the
# contract's fixture at the other width), FIXTURE (the fixture at this width) and WIDTH_CHECK (the
# program that uses them).
set(prop com.zelmo.qev.nuv.j2cppaccess.library)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/empty")
get_filename_component(libdir "${LIB}" DIRECTORY)

function(run_check)
  execute_process(
    COMMAND ${RUN_PREFIX} "${JAVA}" -Xcheck:jni ${JVM_OPTIONS} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "exit ${rc}\n--- stdout\n${out}--- stderr\n${err}---")
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect what text needle)
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: missing \"${needle}\"")
  endif()
endfunction()

set(main com.zelmo.qev.nuv.j2cppaccess.LoadCheck)
if(CASE STREQUAL "explicit")
  run_check("-Djava.library.path=${WORK}/empty" "-D${prop}=${LIB}" -cp "${CLASSPATH}" ${main} wrapper)
  expect("stdout" "${out}" "loaded: 5")
elseif(CASE STREQUAL "explicit-missing")
  run_check("-D${prop}=${WORK}/nowhere/libqevtjs20.so" -cp "${CLASSPATH}" ${main} wrapper)
  if(rc EQUAL 0)
    message(FATAL_ERROR "a missing explicit file loaded")
  endif()
  expect("stderr" "${err}" "java.lang.UnsatisfiedLinkError: cannot load the native library qevtjs20 from ${WORK}/nowhere/libqevtjs20.so, the file that -D${prop} names:")
elseif(CASE STREQUAL "not-found")
  run_check("-Djava.library.path=${WORK}/empty:${WORK}/missing" -cp "${CLASSPATH}" ${main} wrapper)
  if(EXISTS "${FALLBACK}")
    message(STATUS "${FALLBACK} is installed on this machine: it must be loaded")
    expect("stdout" "${out}" "loaded: 5")
  else()
    if(rc EQUAL 0)
      message(FATAL_ERROR "the library loaded from nowhere")
    endif()
    foreach(needle
        "java.lang.UnsatisfiedLinkError: cannot load the native library qevtjs20 (libqevtjs20.so). Searched java.library.path ${WORK}/empty:${WORK}/missing and ${FALLBACK} (not there). Last error: "
        "To fix: install the package libqevtjs20-jni, or run java with -Djava.library.path=<directory of libqevtjs20.so>, or name the file with -D${prop}=<path of libqevtjs20.so>")
      expect("stderr" "${err}" "${needle}")
    endforeach()
  endif()
elseif(CASE STREQUAL "glue")
  run_check("-Djava.library.path=${GLUE_DIR}" "-D${prop}=${LIB}" -cp "${CLASSPATH}" ${main} glue)
  expect("stdout" "${out}" "glue: 42 read back 42")
elseif(CASE STREQUAL "leak-report")
  run_check("-Djava.library.path=${libdir}" -Dcom.zelmo.qev.nuv.j2cppaccess.leaks=report -cp "${CLASSPATH}" ${main} leaky)
  expect("stdout" "${out}" "leaky: left 2 PINTs and a PCHAR \"kept open\" open")
  set(at "      at com.zelmo.qev.nuv.j2cppaccess.LoadCheck")
  set(pattern "qevtjs20: 3 live wrappers \\(created, not released\\), by class and creation site:\n"
              "  2 x com.zelmo.qev.nuv.j2cppaccess.PINT\n"
              "${at}.counters\\(LoadCheck.java:[0-9]+\\)\n"
              "${at}.main\\(LoadCheck.java:[0-9]+\\)\n"
              "  1 x com.zelmo.qev.nuv.j2cppaccess.PCHAR\n"
              "${at}.main\\(LoadCheck.java:[0-9]+\\)\n$")
  string(CONCAT pattern ${pattern})
  if(NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "the report at exit is not the expected one")
  endif()
elseif(CASE STREQUAL "leak-off")
  run_check("-Djava.library.path=${libdir}" -cp "${CLASSPATH}" ${main} leaky)
  expect("stdout" "${out}" "leaky: left 2 PINTs")
  if(err MATCHES "live wrapper")
    message(FATAL_ERROR "a report without the property")
  endif()
elseif(CASE STREQUAL "leak-unknown")
  set(leaks com.zelmo.qev.nuv.j2cppaccess.leaks)
  foreach(value IN ITEMS true 1 on)
    run_check("-Djava.library.path=${libdir}" "-D${leaks}=${value}" -cp "${CLASSPATH}" ${main} leaky)
    expect("stdout" "${out}" "leaky: left 2 PINTs")
    set(warning "qevtjs20: ignoring -D${leaks}=${value}: the accepted values are track")
    string(REPLACE "${warning}" "" rest "${err}")
    string(LENGTH "${err}" with)
    string(LENGTH "${rest}" without)
    string(LENGTH "${warning}" one)
    math(EXPR times "(${with} - ${without}) / ${one}")
    if(NOT times EQUAL 1)
      message(FATAL_ERROR "-D${leaks}=${value}: the warning printed ${times} times, not once")
    endif()
    expect("the warning" "${err}" " and report ")
    if(err MATCHES "live wrappers? \\(created")
      message(FATAL_ERROR "-D${leaks}=${value} tracked")
    endif()
  endforeach()
  run_check("-Djava.library.path=${libdir}" "-D${leaks}=" -cp "${CLASSPATH}" ${main} leaky)
  expect("stdout" "${out}" "leaky: left 2 PINTs")
  if(err MATCHES "qevtjs20")
    message(FATAL_ERROR "an empty -D${leaks}= printed something")
  endif()
elseif(CASE STREQUAL "finalization-off" OR CASE STREQUAL "finalization-on")
  # JVM_OPTIONS carries --finalization=disabled for the first case: the library says so once, on the
  # first creation, and never where finalizers run.
  run_check("-Djava.library.path=${libdir}" -cp "${CLASSPATH}" ${main} leaky)
  expect("stdout" "${out}" "leaky: left 2 PINTs")
  string(REGEX MATCHALL "qevtjs20: finalization is disabled in this Java virtual machine" notes "${err}")
  list(LENGTH notes count)
  if(CASE STREQUAL "finalization-off")
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "the note on disabled finalization was printed ${count} times, not once")
    endif()
    expect("stderr" "${err}" "A wrapper is released only by close() or deletep()")
  elseif(NOT count EQUAL 0)
    message(FATAL_ERROR "a note on disabled finalization where finalizers run")
  endif()
elseif(CASE STREQUAL "address-width")
  if(BITS EQUAL 64)
    set(jar_bits 32)
    set(needed "a 64-bit Java virtual machine needs the 64-bit jar, /usr/share/java/qevtjs20.jar (package libqevtjs20-java)")
    set(types "as int, as the Java side (qevtjs20.jar) of a 32-bit target does, but this native library and Java virtual machine are 64-bit, whose Java side declares it as long")
  else()
    set(jar_bits 64)
    set(needed "a 32-bit Java virtual machine needs the jar of its architecture, /usr/lib/i386-linux-gnu/qevtjs20/qevtjs20.jar (package libqevtjs20-jni:i386)")
    set(types "as long, as the Java side (qevtjs20.jar) of a 64-bit target does, but this native library and Java virtual machine are 32-bit, whose Java side declares it as int")
  endif()
  set(main WidthCheck)
  # At this width a Java side written to the contract alone works.
  run_check("-Djava.library.path=${libdir}" -cp "${FIXTURE}:${WIDTH_CHECK}" ${main})
  expect("stdout" "${out}" "width check: 5")
  # The project's jar of the other width stops before any library is loaded.
  run_check("-Djava.library.path=${libdir}" -cp "${OTHER_WIDTH_JAR}:${WIDTH_CHECK}" ${main})
  if(rc EQUAL 0)
    message(FATAL_ERROR "the jar of the other width ran")
  endif()
  expect("stderr" "${err}" "java.lang.UnsatisfiedLinkError: qevtjs20: the jar ${OTHER_WIDTH_JAR} is the Java side of a ${jar_bits}-bit target (its address field handle is ")
  expect("stderr" "${err}" "), but this Java virtual machine is ${BITS}-bit (os.arch ")
  expect("stderr" "${err}" "): ${needed}\n")
  # A Java side of the other width that is not the project's: the library says it at the first address
  # field it looks for, the creation native's handle.
  run_check("-Djava.library.path=${libdir}" -cp "${OTHER_WIDTH_FIXTURE}:${WIDTH_CHECK}" ${main})
  if(rc EQUAL 0)
    message(FATAL_ERROR "the contract's Java side of the other width ran")
  endif()
  expect("stderr" "${err}" "java.lang.UnsatisfiedLinkError: qevtjs20: com.zelmo.qev.nuv.j2cppaccess.PINT declares the address field handle ${types}: ${needed}\n")
  if(err MATCHES "NoSuchFieldError")
    message(FATAL_ERROR "a NoSuchFieldError is left")
  endif()
else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
