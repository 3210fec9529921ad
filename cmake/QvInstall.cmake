# Install rules for the program and the shared libraries, so that an installed
# prefix looks like any Linux library: versioned sonames, headers under
# include/QV, pkg-config files and CMake packages. Only the program and the
# shared libraries go in; tests, benchmarks and static helpers never do.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QV_LIBRARY_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(QV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/QV)
set(QV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake)

# The program and the libraries are linked with the run path they keep when
# installed, so that installing copies them unchanged: each library finds the
# platform library beside it ($ORIGIN); the program finds its libraries beside
# it in the build tree and in lib/ under the prefix.
file(RELATIVE_PATH QV_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

function(qv_install_program target)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "\$ORIGIN;\$ORIGIN/${QV_BIN_TO_LIB}" BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# One shared library of ours into the prefix and into an export set.
# Its soname carries the major version, so an incompatible release can be
# installed beside this one.
function(qv_install_shared_library target export_name export_set)
  set_target_properties(${target} PROPERTIES
    VERSION ${QV_LIBRARY_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "\$ORIGIN" BUILD_WITH_INSTALL_RPATH ON EXPORT_NAME ${export_name})
  install(TARGETS ${target} EXPORT ${export_set}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# A library that other programs link: besides the shared object, its CMake
# package (imported target QV::<export_name>) and its pkg-config file, both
# giving the boundary headers and the platform library.
function(qv_install_public_library target export_name description)
  qv_install_shared_library(${target} ${export_name} ${target}Targets)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${QV_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} INTERFACE qv_platform)

  set(package_dir ${QV_INSTALL_CMAKEDIR}/${target})
  install(EXPORT ${target}Targets NAMESPACE QV:: DESTINATION ${package_dir})
  set(QV_PACKAGE ${target})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QvLibraryConfig.cmake.in
                                ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
                                INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
                                   VERSION ${QV_LIBRARY_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
          DESTINATION ${package_dir})

  # The .pc file names the prefix relative to its own folder, so it stays
  # right for whatever prefix `cmake --install --prefix` or a package chooses.
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH QV_PC_TO_PREFIX /${pc_dir} /)
  string(REGEX REPLACE "/$" "" QV_PC_TO_PREFIX ${QV_PC_TO_PREFIX})
  set(QV_PC_DESCRIPTION "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/QvLibrary.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc
                 @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc DESTINATION ${pc_dir})
endfunction()
