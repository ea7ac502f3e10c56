# Installation: the library, the public header, the jar with its sources and Javadoc jars, a CMake
# package (find_package(qevtjs20) -> qevtjs20::qevtjs20) and a pkg-config file, in three install
# components (the Debian packages take the same files apart by path, in debian/*.install):
#   jni   the library (real file and SONAME link) and <libdir>/jni/libqevtjs20.so, the name a JVM loads
#   java  the jar (versioned file and unversioned link), its sources and Javadoc jars
#   dev   the header, the development link libqevtjs20.so, the CMake package and the pkg-config file
# `cmake --install <build>` without --component installs all three.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Where the jars go. The jar depends on the target's address width (the Java type of `handle`), so a
# package build of a 32-bit target puts its jar beside the library instead of in the shared
# directory (debian/rules).
set(QEV_INSTALL_JARDIR "${CMAKE_INSTALL_DATADIR}/java" CACHE STRING "Install directory of the jars, relative to the prefix")
# A relocatable pkg-config file derives its prefix from its own location (${pcfiledir}), so a tree
# installed with --prefix anywhere, or moved afterwards, stays usable. Distribution packages that
# install into /usr write the prefix itself, so that pkg-config recognises /usr/include and the
# library directory as system directories and leaves them out of the flags.
option(QEV_PC_RELOCATABLE "Derive the pkg-config prefix from the .pc file's location" ON)

# Sources and Javadoc of the Java module, each as a jar beside the class jar. The Javadoc is the
# module's (its pages under com.zelmo.qev.nuv.j2cppaccess/), carries no generation date, and its own
# words (navigation, headings) are English whatever the builder's locale: javadoc writes them in the
# JVM's language, which follows LANG (-locale changes only the lang attribute), so a build on a
# machine set to another language would make another jar.
set(QEV_JAVADOC_DIR "${PROJECT_BINARY_DIR}/javadoc")
set(QEV_SOURCES_STAGE "${PROJECT_BINARY_DIR}/java-sources-stage")
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/qevtjs20-javadoc.jar"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${QEV_JAVADOC_DIR}"
  COMMAND ${Java_JAVADOC_EXECUTABLE} -J-Duser.language=en -J-Duser.country=US -quiet -Xdoclint:none
          ${QEV_JAVADOC_OPTIONS}
          -d "${QEV_JAVADOC_DIR}" ${QEV_ALL_JAVA_SOURCES}
  COMMAND ${Java_JAR_EXECUTABLE} cf "${PROJECT_BINARY_DIR}/qevtjs20-javadoc.jar" -C "${QEV_JAVADOC_DIR}" .
  DEPENDS ${QEV_ALL_JAVA_SOURCES}
  COMMENT "Javadoc of the Java package"
  VERBATIM)
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/qevtjs20-sources.jar"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${QEV_SOURCES_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QEV_SOURCES_STAGE}/${QEV_JAVA_PKG_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy ${QEV_PACKAGE_JAVA_SOURCES} "${QEV_SOURCES_STAGE}/${QEV_JAVA_PKG_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy "${QEV_JAVA_MODULE_INFO}" "${QEV_SOURCES_STAGE}"
  COMMAND ${Java_JAR_EXECUTABLE} cf "${PROJECT_BINARY_DIR}/qevtjs20-sources.jar" -C "${QEV_SOURCES_STAGE}" .
  DEPENDS ${QEV_ALL_JAVA_SOURCES}
  COMMENT "Sources jar of the Java package"
  VERBATIM)
# The documentation itself is held to doclint without warnings, and every member it shows to a
# description, by the test java.javadoc.
add_custom_target(qevtjs20_java_extras ALL
  DEPENDS "${PROJECT_BINARY_DIR}/qevtjs20-javadoc.jar" "${PROJECT_BINARY_DIR}/qevtjs20-sources.jar")
# Whatever builds the library also builds everything the installation copies, so `cmake --install`
# works after any build that made the library (the worked example's target included).
add_dependencies(qevtjs20 qevtjs20_jar qevtjs20_java_extras)

set_target_properties(qevtjs20 PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set(QEV_SONAME "libqevtjs20.so.${PROJECT_VERSION_MAJOR}")

# Nothing is copied unless every built file the installation needs exists: a half-filled prefix is
# worse than none. This rule runs first, for every component.
install(CODE "
  foreach(f \"$<TARGET_FILE:qevtjs20>\" \"${QEV_JAR}\" \"${PROJECT_BINARY_DIR}/qevtjs20-javadoc.jar\"
            \"${PROJECT_BINARY_DIR}/qevtjs20-sources.jar\")
    if(NOT EXISTS \"\${f}\")
      message(FATAL_ERROR \"not built yet: \${f}\\nBuild the project first (cmake --build ${PROJECT_BINARY_DIR}); nothing was installed.\")
    endif()
  endforeach()"
  ALL_COMPONENTS)

install(TARGETS qevtjs20 EXPORT qevtjs20Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT jni NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# <libdir>/jni/libqevtjs20.so -> ../libqevtjs20.so.2: the name System.loadLibrary looks for, in the
# directory Debian's JVMs search by default, and the same file the dynamic linker finds for glue
# libraries linked against the SONAME, so a process holds one copy of the library and one registry.
set(QEV_LINK_STAGE "${PROJECT_BINARY_DIR}/install-links")
file(MAKE_DIRECTORY "${QEV_LINK_STAGE}/jni")
file(CREATE_LINK "../${QEV_SONAME}" "${QEV_LINK_STAGE}/jni/libqevtjs20.so" SYMBOLIC)
install(FILES "${QEV_LINK_STAGE}/jni/libqevtjs20.so" DESTINATION ${CMAKE_INSTALL_LIBDIR}/jni COMPONENT jni)
install(FILES include/qevtjs20.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The jar as qevtjs20-<version>.jar with the link qevtjs20.jar, the sources and Javadoc jars beside it.
set(QEV_VERSIONED_JAR "qevtjs20-${PROJECT_VERSION}.jar")
file(CREATE_LINK "${QEV_VERSIONED_JAR}" "${QEV_LINK_STAGE}/qevtjs20.jar" SYMBOLIC)
install(FILES "${QEV_JAR}" DESTINATION ${QEV_INSTALL_JARDIR} RENAME "${QEV_VERSIONED_JAR}" COMPONENT java)
install(FILES "${QEV_LINK_STAGE}/qevtjs20.jar" "${PROJECT_BINARY_DIR}/qevtjs20-javadoc.jar"
              "${PROJECT_BINARY_DIR}/qevtjs20-sources.jar"
  DESTINATION ${QEV_INSTALL_JARDIR} COMPONENT java)

# The CMake package. The JNI include directories this build used are recorded; the package uses them
# while they hold jni.h and otherwise looks for a JDK's headers itself (the config file says how).
set(QEV_BUILT_JNI_INCLUDE_DIRS "${JAVA_INCLUDE_PATH}")
if(JAVA_INCLUDE_PATH2)
  list(APPEND QEV_BUILT_JNI_INCLUDE_DIRS "${JAVA_INCLUDE_PATH2}")
endif()
install(EXPORT qevtjs20Targets NAMESPACE qevtjs20:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qevtjs20 COMPONENT dev)
configure_package_config_file(cmake/qevtjs20Config.cmake.in "${PROJECT_BINARY_DIR}/qevtjs20Config.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qevtjs20
  PATH_VARS QEV_INSTALL_JARDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/qevtjs20ConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/qevtjs20Config.cmake" "${PROJECT_BINARY_DIR}/qevtjs20ConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qevtjs20 COMPONENT dev)

# The pkg-config file. Its prefix is the directory that many levels above <libdir>/pkgconfig.
if(QEV_PC_RELOCATABLE AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QEV_PC_PREFIX "\${pcfiledir}")
  string(REPLACE "/" ";" _qev_libdir_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(_part IN LISTS _qev_libdir_parts)
    if(_part)
      string(APPEND QEV_PC_PREFIX "/..")
    endif()
  endforeach()
else()
  set(QEV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
foreach(_dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(QEV_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(QEV_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${QEV_INSTALL_JARDIR}")
  set(QEV_PC_JARDIR "${QEV_INSTALL_JARDIR}")
else()
  set(QEV_PC_JARDIR "\${prefix}/${QEV_INSTALL_JARDIR}")
endif()
list(TRANSFORM QEV_BUILT_JNI_INCLUDE_DIRS PREPEND "-I" OUTPUT_VARIABLE _qev_jni_flags)
list(JOIN _qev_jni_flags " " QEV_PC_JNI_CFLAGS)
configure_file(cmake/qevtjs20.pc.in "${PROJECT_BINARY_DIR}/qevtjs20.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/qevtjs20.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The Maven POM of the jar, for the Debian package (maven-repo-helper puts it into /usr/share/maven-repo); not installed.
set(QEV_MAVEN_GROUP com.zelmo.qev.nuv)
set(QEV_MAVEN_ARTIFACT qevtjs20)
configure_file(cmake/qevtjs20.pom.in "${PROJECT_BINARY_DIR}/qevtjs20.pom" @ONLY)
