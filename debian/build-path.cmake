# Included at the end of project(qevtjs20) by debian/rules. The build path is written as "." into the
# debug information and wherever the compiler names a source file. dpkg-buildflags maps it too, but
# leaves its -ffile-prefix-map out when the path holds white space (the flags are one string that
# CMake cannot split safely), and the packages then differed with the directory they were built in;
# a compile option is a list item, which CMake quotes.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
