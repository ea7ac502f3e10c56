cmake_minimum_required(VERSION 3.25)
# Compiles every C++ and Java snippet of the README: each ```cpp block as a translation unit, linked
# into a shared library against the shipped library (so it calls only what the library exports), and
# each ```java block as a compilation unit against the jar. Fails when a snippet does not compile or
# when the README has no snippet of either kind (the extraction would be broken).
# Inputs: SRC, WORK, CXX, CXX_FLAGS (one string), INCLUDES (list), LIB (library file), JAVAC, JAR.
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
              -shared -Wl,-z,defs -o "${base}.so" "${base}.cpp" "${LIB}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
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
    file(WRITE "${dir}/${name}.java" "${body}\n")
    execute_process(
      COMMAND "${JAVAC}" --release 17 -Xlint:all -Werror -encoding UTF-8 -cp "${JAR}" -d "${dir}/classes"
              "${dir}/${name}.java"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      list(APPEND failed "Java snippet ${n_java}")
      message(STATUS "Java snippet ${n_java} (${dir}/${name}.java) does not compile:\n${body}\n${out}")
    endif()
  endif()
endwhile()

message(STATUS "README.md: ${n_cpp} C++ and ${n_java} Java snippets")
if(n_cpp EQUAL 0 OR n_java EQUAL 0)
  message(FATAL_ERROR "README.md: expected C++ and Java snippets, found ${n_cpp} and ${n_java}")
endif()
if(failed)
  message(FATAL_ERROR "README.md snippets that do not compile: ${failed}")
endif()
