include(CMakePackageConfigHelpers)

install(TARGETS quvutils EXPORT QuvUtilsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/quvutils DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

set(QUV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuvUtils)
install(EXPORT QuvUtilsTargets NAMESPACE QuvUtils:: DESTINATION ${QUV_CMAKE_DIR})
configure_package_config_file(cmake/QuvUtilsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuvUtilsConfig.cmake
  INSTALL_DESTINATION ${QUV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuvUtilsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/QuvUtilsConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuvUtilsConfigVersion.cmake
  DESTINATION ${QUV_CMAKE_DIR})

configure_file(cmake/quvutils.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quvutils.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quvutils.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# `cpack` in a build folder makes a Debian package of what is installed
# above: the library, its headers, the CMake and pkg-config files, and quv.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quvutils)
set(CPACK_PACKAGE_VENDOR "QuvUtils")
set(CPACK_PACKAGE_CONTACT "QuvUtils developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# The run-time dependencies (libc, libstdc++) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
