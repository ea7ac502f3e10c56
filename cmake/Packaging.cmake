# Installation: the library, the public header, the jar with its sources and Javadoc jars, a CMake
# package (find_package(qevtjs20) -> qevtjs20::qevtjs20) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Sources and Javadoc of the Java package, each as a jar beside the class jar.
set(QEV_JAVADOC_DIR "${CMAKE_BINARY_DIR}/javadoc")
set(QEV_SOURCES_STAGE "${CMAKE_BINARY_DIR}/java-sources-stage")
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/qevtjs20-javadoc.jar"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${QEV_JAVADOC_DIR}"
  COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet -Xdoclint:none -encoding UTF-8
          -d "${QEV_JAVADOC_DIR}" ${QEV_ALL_JAVA_SOURCES}
  COMMAND ${Java_JAR_EXECUTABLE} cf "${CMAKE_BINARY_DIR}/qevtjs20-javadoc.jar" -C "${QEV_JAVADOC_DIR}" .
  DEPENDS ${QEV_ALL_JAVA_SOURCES}
  COMMENT "Javadoc of the Java package"
  VERBATIM)
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/qevtjs20-sources.jar"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${QEV_SOURCES_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QEV_SOURCES_STAGE}/${QEV_JAVA_PKG_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy ${QEV_ALL_JAVA_SOURCES} "${QEV_SOURCES_STAGE}/${QEV_JAVA_PKG_DIR}"
  COMMAND ${Java_JAR_EXECUTABLE} cf "${CMAKE_BINARY_DIR}/qevtjs20-sources.jar" -C "${QEV_SOURCES_STAGE}" .
  DEPENDS ${QEV_ALL_JAVA_SOURCES}
  COMMENT "Sources jar of the Java package"
  VERBATIM)
# The documentation itself is held to doclint without warnings by the test java.javadoc.
add_custom_target(qevtjs20_java_extras ALL
  DEPENDS "${CMAKE_BINARY_DIR}/qevtjs20-javadoc.jar" "${CMAKE_BINARY_DIR}/qevtjs20-sources.jar")

set_target_properties(qevtjs20 PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS qevtjs20 EXPORT qevtjs20Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
target_include_directories(qevtjs20 INTERFACE "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
install(FILES include/qevtjs20.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES "${QEV_JAR}" "${CMAKE_BINARY_DIR}/qevtjs20-javadoc.jar" "${CMAKE_BINARY_DIR}/qevtjs20-sources.jar"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/java)

install(EXPORT qevtjs20Targets NAMESPACE qevtjs20:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qevtjs20)
configure_package_config_file(cmake/qevtjs20Config.cmake.in "${CMAKE_BINARY_DIR}/qevtjs20Config.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qevtjs20
  PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/qevtjs20ConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/qevtjs20Config.cmake" "${CMAKE_BINARY_DIR}/qevtjs20ConfigVersion.cmake"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qevtjs20)

list(JOIN JNI_INCLUDE_DIRS " -I" QEV_PC_JNI_CFLAGS)
configure_file(cmake/qevtjs20.pc.in "${CMAKE_BINARY_DIR}/qevtjs20.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/qevtjs20.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
