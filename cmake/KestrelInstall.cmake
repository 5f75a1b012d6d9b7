# Installing the toolkit as other programs use it: the static libraries, every public
# header of theirs (their include/ folders; internal headers live in src/ and are never
# installed) in the one folder include/kestrelon/, the CMake package Kestrelon
# (imported targets Kestrelon::core, Kestrelon::images, ... that carry their
# dependencies; one component per library, so that a project finds only what the
# libraries it links need) and a pkg-config file per library, kestrelon-<name>.pc.
# Both the package and the pkg-config files find the installed tree from their own
# place, so the tree may be moved after installing (CI installs into a staging folder).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTREL_VERSION 1.0.0)
set(KESTREL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kestrelon)
set(KESTREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrelon)

# kestrel_install_library(<target> DESCRIPTION <text> [REQUIRES <pkg-config modules...>]
#                         [LIBS <further link flags...>] [CFLAGS <further compile flags...>])
#   Installs one library and its headers as the package's component <name> (the target's
#   name without kestrel_: Kestrelon::<name>, exported to Kestrelon-<name>-targets.cmake)
#   and writes its pkg-config file. The components it is built on are the installed
#   libraries it links, which must be installed before it; REQUIRES names the
#   pkg-config modules from outside the toolkit, and Libs holds, after LIBS, the flags
#   that kestrel_pkg_config_link_imported recorded. The libraries are static, so what
#   they need goes into Requires and Libs (not their .private forms): a plain
#   `pkg-config --libs` must be enough to link.
function(kestrel_install_library target)
  cmake_parse_arguments(KI "" "DESCRIPTION" "REQUIRES;LIBS;CFLAGS" ${ARGN})
  # A library whose headers are all internal (the codec helpers, the primitives, the
  # features) installs its archive only.
  get_property(_folders TARGET ${target} PROPERTY KESTREL_HEADER_FOLDERS)
  foreach(folder IN LISTS _folders)
    install(DIRECTORY ${folder}/ DESTINATION ${KESTREL_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
  endforeach()
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${KESTREL_INSTALL_INCLUDEDIR}>)
  # The archives are C++: a program linked by another driver (a C project, which has
  # not enabled CXX and so links with cc) needs the C++ runtime named.
  kestrel_cxx_runtime(_runtime)
  target_link_libraries(${target} INTERFACE
                        "$<INSTALL_INTERFACE:$<$<NOT:$<LINK_LANGUAGE:CXX>>:${_runtime}>>")
  string(REGEX REPLACE "^kestrel_" "" _short ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${_short} KESTREL_COMPONENT ${_short})
  install(TARGETS ${target} EXPORT Kestrelon_${_short} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT Kestrelon_${_short} NAMESPACE Kestrelon:: FILE Kestrelon-${_short}-targets.cmake
          DESTINATION ${KESTREL_INSTALL_CMAKEDIR})
  kestrel_component_dependencies(${target} _needs)
  set_property(GLOBAL APPEND PROPERTY KESTREL_COMPONENTS ${_short})
  set_property(GLOBAL PROPERTY KESTREL_COMPONENT_NEEDS_${_short} ${_needs})

  string(REPLACE "_" "-" PC_NAME "kestrelon-${_short}")
  set(PC_DESCRIPTION "${KI_DESCRIPTION}")
  set(_requires "")
  foreach(component IN LISTS _needs)
    string(REPLACE "_" "-" _module "kestrelon-${component}")
    list(APPEND _requires ${_module})
  endforeach()
  string(JOIN " " PC_REQUIRES ${_requires} ${KI_REQUIRES})
  get_property(_recorded TARGET ${target} PROPERTY KESTREL_PC_LIBS)
  list(APPEND KI_LIBS ${_recorded})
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

# kestrel_cxx_runtime(<variable>)
#   The libraries that the C++ compiler links on its own and the C compiler does not
#   (libstdc++ and libm with GCC), as a list of names: what CMake itself adds when a
#   C program links a C++ library in a project that enabled both languages.
function(kestrel_cxx_runtime variable)
  set(_libraries ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
  list(REMOVE_ITEM _libraries ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
  set(${variable} ${_libraries} PARENT_SCOPE)
endfunction()

# kestrel_component_dependencies(<target> <variable>)
#   The components of the libraries installed so far that <target> links (directly),
#   in <variable>: the component of an alias is its library's, and its own (the GUI
#   layer's wx target) is left out.
function(kestrel_component_dependencies target variable)
  get_target_property(_links ${target} LINK_LIBRARIES)
  get_target_property(_own ${target} KESTREL_COMPONENT)
  set(_needs "")
  foreach(item IN LISTS _links)
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(_aliased ${item} ALIASED_TARGET)
    if(_aliased)
      set(item ${_aliased})
    endif()
    get_property(_component TARGET ${item} PROPERTY KESTREL_COMPONENT)
    if(_component AND NOT _component STREQUAL _own AND NOT _component IN_LIST _needs)
      list(APPEND _needs ${_component})
    endif()
  endforeach()
  set(${variable} ${_needs} PARENT_SCOPE)
endfunction()

# kestrel_pkg_config_link_imported(<target>)
#   Records for <target>'s pkg-config file the flags that link the imported libraries
#   it links, with all they bring (kestrel_link_flags). Call it in the folder
#   that found them: imported targets are seen only there.
function(kestrel_pkg_config_link_imported target)
  get_target_property(_links ${target} LINK_LIBRARIES)
  set(_imported "")
  foreach(item IN LISTS _links)
    if(TARGET "${item}")
      get_target_property(_is_imported ${item} IMPORTED)
      if(_is_imported)
        list(APPEND _imported ${item})
      endif()
    endif()
  endforeach()
  kestrel_link_flags(_flags ${_imported})
  set_property(TARGET ${target} PROPERTY KESTREL_PC_LIBS ${_flags})
endfunction()

# kestrel_link_flags(<variable> <libraries...>)
#   The link flags of the libraries named (targets, names, flags) and of everything the
#   targets' link interfaces bring, in the order given, each before what it depends on:
#   the same libraries that CMake links for them, for a pkg-config file's Libs. A
#   library file outside the linker's own folders gets its -L.
function(kestrel_link_flags variable)
  set(_order "")
  set(_visited "")
  # Reversed twice (here and in each link interface): the depth-first order ends with
  # the first library named.
  set(_named ${ARGN})
  list(REVERSE _named)
  foreach(library IN LISTS _named)
    _kestrel_visit_link_interface(${library})
  endforeach()
  list(REVERSE _order)
  set(_flags "")
  foreach(item IN LISTS _order)
    if(TARGET ${item})
      get_target_property(_type ${item} TYPE)
      if(_type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      get_target_property(_configurations ${item} IMPORTED_CONFIGURATIONS)
      list(GET _configurations 0 _configuration)
      get_target_property(_file ${item} IMPORTED_LOCATION_${_configuration})
      if(NOT _file)
        get_target_property(_file ${item} IMPORTED_LOCATION)
      endif()
      get_filename_component(_folder "${_file}" DIRECTORY)
      get_filename_component(_name "${_file}" NAME)
      string(REGEX REPLACE "^lib([^.]+)\\..*$" "\\1" _name "${_name}")
      if(NOT _folder IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES AND NOT "-L${_folder}" IN_LIST _flags)
        list(APPEND _flags "-L${_folder}")
      endif()
      list(APPEND _flags "-l${_name}")
    elseif(item MATCHES "^-" OR IS_ABSOLUTE "${item}")
      list(APPEND _flags "${item}")
    else()
      list(APPEND _flags "-l${item}")
    endif()
  endforeach()
  set(${variable} ${_flags} PARENT_SCOPE)
endfunction()

# Depth first over the link interfaces (a LINK_ONLY entry is linked too): appends each
# item to the caller's _order after everything it depends on.
function(_kestrel_visit_link_interface item)
  if(item STREQUAL "" OR "${item}" IN_LIST _visited)
    return()
  endif()
  list(APPEND _visited "${item}")
  if(TARGET ${item})
    get_target_property(_interface ${item} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      string(REGEX REPLACE "\\$<LINK_ONLY:([^>]*)>" "\\1" _interface "${_interface}")
      list(REVERSE _interface)
      foreach(dependency IN LISTS _interface)
        _kestrel_visit_link_interface("${dependency}")
      endforeach()
    endif()
  endif()
  list(APPEND _order "${item}")
  set(_visited ${_visited} PARENT_SCOPE)
  set(_order ${_order} PARENT_SCOPE)
endfunction()

# kestrel_install_wx(<pkg-config flags variable prefix>)
#   wxWidgets has no pkg-config file and CMake's FindwxWidgets no imported target: the
#   interface target kestrel_wx (KestrelGui.cmake) is exported as Kestrelon::wx, with
#   the GUI layer's component, carrying the flags this build found, and
#   <prefix>_CFLAGS / <prefix>_LIBS receive the same flags for the GUI layer's
#   pkg-config file. Call it before installing the GUI layer.
function(kestrel_install_wx prefix)
  set_target_properties(kestrel_wx PROPERTIES EXPORT_NAME wx KESTREL_COMPONENT gui)
  install(TARGETS kestrel_wx EXPORT Kestrelon_gui)
  get_target_property(_includes kestrel_wx INTERFACE_INCLUDE_DIRECTORIES)
  get_target_property(_definitions kestrel_wx INTERFACE_COMPILE_DEFINITIONS)
  get_target_property(_options kestrel_wx INTERFACE_COMPILE_OPTIONS)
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
  kestrel_link_flags(_libs kestrel_wx)
  set(${prefix}_CFLAGS ${_cflags} PARENT_SCOPE)
  set(${prefix}_LIBS ${_libs} PARENT_SCOPE)
endfunction()

# kestrel_install_package()
#   The CMake package over every library installed above: its configuration file loads
#   the components asked for, with the components they are built on, in the order they
#   were installed (each one's targets after those its targets link).
function(kestrel_install_package)
  get_property(_components GLOBAL PROPERTY KESTREL_COMPONENTS)
  set(KESTRELON_COMPONENT_GRAPH "set(_kestrelon_components ${_components})")
  foreach(component IN LISTS _components)
    # Everything below the component, from the closures of what it links directly.
    get_property(_direct GLOBAL PROPERTY KESTREL_COMPONENT_NEEDS_${component})
    set(_below "")
    foreach(needed IN LISTS _direct)
      list(APPEND _below ${needed} ${_closure_${needed}})
    endforeach()
    set(_closure_${component} "")
    foreach(other IN LISTS _components)
      if(other IN_LIST _below)
        list(APPEND _closure_${component} ${other})
      endif()
    endforeach()
    string(APPEND KESTRELON_COMPONENT_GRAPH "\nset(_kestrelon_needs_${component} ${_closure_${component}})")
  endforeach()
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/KestrelonConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/package/KestrelonConfig.cmake
                                INSTALL_DESTINATION ${KESTREL_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/KestrelonConfigVersion.cmake
                                   VERSION ${KESTREL_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/KestrelonConfig.cmake
                ${PROJECT_BINARY_DIR}/package/KestrelonConfigVersion.cmake
          DESTINATION ${KESTREL_INSTALL_CMAKEDIR})
endfunction()

# kestrel_install_programs(PROGRAMS <targets...> DRIVERS <driver targets...> [FILES <files...>])
#   The programs into bin/, the files they read beside them (FILES), and the driver
#   plug-ins into bin/Vcd/, where the device manager looks for them: the folder beside
#   the executable that runs. The device manager loads code only from folders and files
#   that nobody but their owner can change, so both are installed without group or
#   world write permission, whatever the installing user's umask.
function(kestrel_install_programs)
  cmake_parse_arguments(KP "" "" "PROGRAMS;DRIVERS;FILES" ${ARGN})
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(_code_permissions
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(TARGETS ${KP_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${_code_permissions})
  if(KP_FILES)
    install(FILES ${KP_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(TARGETS ${KP_DRIVERS} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/Vcd PERMISSIONS ${_code_permissions})
  # The folder itself too: the default directory permissions do not reach a folder
  # that already existed in the prefix with looser ones.
  install(CODE "execute_process(COMMAND chmod go-w \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Vcd\")")
endfunction()
