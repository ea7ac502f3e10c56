cmake_minimum_required(VERSION 3.25)
# Compiles every C++ and Java snippet of the README: each ```cpp block as a translation unit, linked
# into a shared library against the shipped library (so it calls only what the library exports), and
# each ```java block as a compilation unit against the jar (a module declaration as module-info.java,
# with the jar on the module path). Then each Java snippet with a main method
# runs, with the C++ snippets linked into the library it loads (System.loadLibrary("<name>")), linked
# without a run path as pkg-config would, and the package's library named by its system property.
# Fails when a snippet does not compile, a program fails, or the README has no snippet of either kind
# (the extraction would be broken).
# Inputs: SRC, WORK, CXX, CXX_FLAGS (one string), INCLUDES (list), LIB (library file), JAVAC, JAR,
# JAVA, RUN_PREFIX, JVM_OPTIONS.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${SRC}/README.md" rest)
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()

set(n_cpp 0)
set(n_java 0)
set(failed "")
set(objects "")
set(programs "")
while(TRUE)
  # The next fence: "```<info>" at the start of a line, then its body up to the closing fence.
  string(FIND "${rest}" "\n```" at)
  if(at EQUAL -1)
    break()
  endif()
  math(EXPR at "${at} + 4")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "\n" eol)
  string(SUBSTRING "${rest}" 0 ${eol} info)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${rest}" ${eol} -1 rest)
  string(FIND "${rest}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "README.md: a ```${info} block is not closed")
  endif()
  string(SUBSTRING "${rest}" 0 ${close} body)
  math(EXPR close "${close} + 4")
  string(SUBSTRING "${rest}" ${close} -1 rest)
  string(STRIP "${info}" info)

  if(info STREQUAL "cpp" OR info STREQUAL "c++")
    math(EXPR n_cpp "${n_cpp} + 1")
    set(base "${WORK}/snippet${n_cpp}")
    file(WRITE "${base}.cpp" "${body}\n")
    execute_process(
      COMMAND "${CXX}" ${cxx_flags} -std=c++17 -Wall -Wextra -Werror -fPIC ${include_flags}
              -c -o "${base}.o" "${base}.cpp"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc EQUAL 0)
      execute_process(
        COMMAND "${CXX}" ${cxx_flags} -shared -Wl,-z,defs -o "${base}.so" "${base}.o" "${LIB}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      list(APPEND objects "${base}.o")
    endif()
    if(NOT rc EQUAL 0)
      list(APPEND failed "C++ snippet ${n_cpp}")
      message(STATUS "C++ snippet ${n_cpp} (${base}.cpp) does not compile:\n${body}\n${out}")
    endif()
  elseif(info STREQUAL "java")
    math(EXPR n_java "${n_java} + 1")
    set(dir "${WORK}/java${n_java}")
    set(name "Snippet")
    if(body MATCHES "public[ \t]+(final[ \t]+|abstract[ \t]+)?(class|interface|enum|record)[ \t]+([A-Za-z0-9_]+)")
      set(name "${CMAKE_MATCH_3}")
    endif()
    # A module declaration is compiled as module-info.java with the jar on the module path.
    set(path_option -cp)
    if(body MATCHES "(^|\n)module[ \t]+[A-Za-z0-9_.]+[ \t]*{")
      set(name module-info)
      set(path_option --module-path)
    endif()
    file(WRITE "${dir}/${name}.java" "${body}\n")
    execute_process(
      COMMAND "${JAVAC}" --release 17 -Xlint:all -Werror -encoding UTF-8 ${path_option} "${JAR}" -d "${dir}/classes"
              "${dir}/${name}.java"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      list(APPEND failed "Java snippet ${n_java}")
      message(STATUS "Java snippet ${n_java} (${dir}/${name}.java) does not compile:\n${body}\n${out}")
    elseif(body MATCHES "public static void main\\(")
      set(package "")
      if(body MATCHES "(^|\n)package[ \t]+([A-Za-z0-9_.]+)[ \t]*;")
        set(package "${CMAKE_MATCH_2}.")
      endif()
      string(REGEX MATCHALL "System\\.loadLibrary\\(\"[A-Za-z0-9_]+\"\\)" loads "${body}")
      list(APPEND programs "${dir}|${package}${name}|${loads}")
    endif()
  endif()
endwhile()

# The programs, once every C++ snippet has compiled.
if(NOT failed)
  foreach(program IN LISTS programs)
    string(REPLACE "|" ";" parts "${program}")
    list(GET parts 0 dir)
    list(GET parts 1 main)
    list(SUBLIST parts 2 -1 loads)
    foreach(load IN LISTS loads)
      string(REGEX REPLACE ".*\"(.*)\".*" "\\1" lib_name "${load}")
      execute_process(
        COMMAND "${CXX}" ${cxx_flags} -shared -Wl,-z,defs -o "${dir}/lib${lib_name}.so" ${objects} "${LIB}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0)
        list(APPEND failed "lib${lib_name}.so for ${main}")
        message(STATUS "the C++ snippets do not link into lib${lib_name}.so:\n${out}")
      endif()
    endforeach()
    execute_process(
      COMMAND ${RUN_PREFIX} "${JAVA}" -Xcheck:jni ${JVM_OPTIONS} -cp "${JAR}:${dir}/classes"
              "-Djava.library.path=${dir}" "-Dcom.zelmo.qev.nuv.j2cppaccess.library=${LIB}" ${main}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message(STATUS "${main}: exit ${rc}\n${out}${err}")
    if(NOT rc EQUAL 0 OR err MATCHES "WARNING")
      list(APPEND failed "the program ${main}")
    endif()
  endforeach()
endif()

message(STATUS "README.md: ${n_cpp} C++ and ${n_java} Java snippets")
if(n_cpp EQUAL 0 OR n_java EQUAL 0)
  message(FATAL_ERROR "README.md: expected C++ and Java snippets, found ${n_cpp} and ${n_java}")
endif()
if(failed)
  message(FATAL_ERROR "README.md snippets that fail: ${failed}")
endif()
