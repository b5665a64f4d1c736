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
