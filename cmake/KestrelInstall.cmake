# Installing the toolkit as other programs use it: the static libraries, every public
# header of theirs (their include/ folders; internal headers live in src/ and are never
# installed) in the one folder include/kestrelon/, the CMake package Kestrelon
# (imported targets Kestrelon::core, Kestrelon::images, ... that carry their
# dependencies) and a pkg-config file per library, kestrelon-<name>.pc.
# Both the package and the pkg-config files find the installed tree from their own
# place, so the tree may be moved after installing (CI installs into a staging folder).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTREL_VERSION 1.0.0)
set(KESTREL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kestrelon)
set(KESTREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrelon)

# kestrel_install_library(<target> DESCRIPTION <text> [REQUIRES <pkg-config modules...>]
#                         [LIBS <further link flags...>] [CFLAGS <further compile flags...>])
#   Installs one library and its headers and writes its pkg-config file. The libraries
#   are static, so what they need goes into Requires and Libs (not their .private
#   forms): a plain `pkg-config --libs` must be enough to link.
function(kestrel_install_library target)
  cmake_parse_arguments(KI "" "DESCRIPTION" "REQUIRES;LIBS;CFLAGS" ${ARGN})
  # A library whose headers are all internal (the codec helpers, the primitives, the
  # features) installs its archive only.
  get_property(_folders TARGET ${target} PROPERTY KESTREL_HEADER_FOLDERS)
  foreach(folder IN LISTS _folders)
    install(DIRECTORY ${folder}/ DESTINATION ${KESTREL_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
  endforeach()
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${KESTREL_INSTALL_INCLUDEDIR}>)
  string(REGEX REPLACE "^kestrel_" "" _short ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${_short})
  install(TARGETS ${target} EXPORT KestrelonTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

  string(REPLACE "_" "-" PC_NAME "kestrelon-${_short}")
  set(PC_DESCRIPTION "${KI_DESCRIPTION}")
  string(JOIN " " PC_REQUIRES ${KI_REQUIRES})
  string(JOIN " " PC_LIBS "-l${target}" ${KI_LIBS})
  string(JOIN " " PC_CFLAGS ${KI_CFLAGS})
  # The install prefix seen from the folder of the .pc file.
  file(RELATIVE_PATH PC_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" PC_PREFIX "${PC_PREFIX}")
  set(PC_INCLUDEDIR ${KESTREL_INSTALL_INCLUDEDIR})
  set(PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/kestrelon-library.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# kestrel_install_wx(<pkg-config flags variable prefix>)
#   wxWidgets has no pkg-config file and CMake's FindwxWidgets no imported target: the
#   interface target kestrel_wx (KestrelGui.cmake) is exported as Kestrelon::wx with the
#   flags this build found, and <prefix>_CFLAGS / <prefix>_LIBS receive the same flags
#   for the GUI layer's pkg-config file.
function(kestrel_install_wx prefix)
  set_target_properties(kestrel_wx PROPERTIES EXPORT_NAME wx)
  install(TARGETS kestrel_wx EXPORT KestrelonTargets)
  get_target_property(_includes kestrel_wx INTERFACE_INCLUDE_DIRECTORIES)
  get_target_property(_definitions kestrel_wx INTERFACE_COMPILE_DEFINITIONS)
  get_target_property(_options kestrel_wx INTERFACE_COMPILE_OPTIONS)
  get_target_property(_libraries kestrel_wx INTERFACE_LINK_LIBRARIES)
  set(_cflags "")
  foreach(dir IN LISTS _includes)
    list(APPEND _cflags "-I${dir}")
  endforeach()
  foreach(definition IN LISTS _definitions)
    list(APPEND _cflags "-D${definition}")
  endforeach()
  if(_options)
    list(APPEND _cflags ${_options})
  endif()
  set(_libs "")
  foreach(library IN LISTS _libraries)
    if(library MATCHES "^-" OR IS_ABSOLUTE "${library}")
      list(APPEND _libs "${library}")
    else()
      list(APPEND _libs "-l${library}")
    endif()
  endforeach()
  set(${prefix}_CFLAGS ${_cflags} PARENT_SCOPE)
  set(${prefix}_LIBS ${_libs} PARENT_SCOPE)
endfunction()

# kestrel_install_package()
#   The CMake package over every library installed above.
function(kestrel_install_package)
  install(EXPORT KestrelonTargets NAMESPACE Kestrelon:: DESTINATION ${KESTREL_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/KestrelonConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/package/KestrelonConfig.cmake
                                INSTALL_DESTINATION ${KESTREL_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/KestrelonConfigVersion.cmake
                                   VERSION ${KESTREL_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/KestrelonConfig.cmake
                ${PROJECT_BINARY_DIR}/package/KestrelonConfigVersion.cmake
          DESTINATION ${KESTREL_INSTALL_CMAKEDIR})
endfunction()
