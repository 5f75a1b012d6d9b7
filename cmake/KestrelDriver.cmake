# kestrel_driver(NAME <VcdX> SOURCES <files...> [LIBRARIES <targets...>]
#                [DEFINITIONS <defs...>] [OUTPUT_DIRECTORY <dir>] [ALLOW_UNDEFINED])
#   A camera driver plug-in: a module VcdX.so (no "lib" prefix) in the build tree's
#   bin/Vcd/, beside the programs in bin/, unless OUTPUT_DIRECTORY says otherwise.
#   It carries its own static copies of the core and image libraries and exports only
#   Initialize, Uninitialize and GetErrorText. Never link kestrel_new_delete here: the global
#   allocation operators belong to the executable.
#   ALLOW_UNDEFINED drops -Wl,--no-undefined (only for test modules that must fail to load).
set(KESTREL_DRIVER_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KestrelDriver.map)
# The export every module shares, compiled into each (an archive's symbols stay hidden).
set(KESTREL_DRIVER_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/../drivers/common/exports/DriverExports.c)

function(kestrel_driver)
  cmake_parse_arguments(KD "ALLOW_UNDEFINED" "NAME;OUTPUT_DIRECTORY" "SOURCES;LIBRARIES;DEFINITIONS" ${ARGN})
  if(NOT KD_OUTPUT_DIRECTORY)
    set(KD_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/Vcd)
  endif()
  add_library(${KD_NAME} MODULE ${KD_SOURCES} ${KESTREL_DRIVER_EXPORTS})
  set_target_properties(${KD_NAME} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${KD_OUTPUT_DIRECTORY}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${KESTREL_DRIVER_VERSION_SCRIPT})
  target_compile_definitions(${KD_NAME} PRIVATE ${KD_DEFINITIONS})
  target_link_libraries(${KD_NAME} PRIVATE ${KD_LIBRARIES} kestrel_driver_common kestrel_images kestrel_core)
  # Drivers build their flat entries on the core's frame.
  kestrel_use_internals(${KD_NAME} kestrel_core)
  target_link_options(${KD_NAME} PRIVATE
    -Wl,--exclude-libs,ALL
    -Wl,--version-script=${KESTREL_DRIVER_VERSION_SCRIPT})
  # The device manager loads only modules that nobody but their owner can change; make
  # the build's output pass that check whatever the umask.
  add_custom_command(TARGET ${KD_NAME} POST_BUILD
    COMMAND chmod go-w $<TARGET_FILE:${KD_NAME}> ${KD_OUTPUT_DIRECTORY}
    VERBATIM)
  # The sanitizer runtime is resolved from the executable at load time, so a
  # sanitizer build (the fuzz build is one) cannot insist on every symbol being
  # defined at link time.
  if(NOT KESTREL_SANITIZE AND NOT KESTREL_FUZZ AND NOT KD_ALLOW_UNDEFINED)
    target_link_options(${KD_NAME} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# The test driver (drivers/testcamera): a driver in C whose cameras, entries and
# results a configuration file chooses, for the tests of everything above the drivers.
set(KESTREL_TEST_DRIVER_DIR ${CMAKE_CURRENT_LIST_DIR}/../drivers/testcamera)

# kestrel_test_driver(NAME <target> OUTPUT_DIRECTORY <dir> [DEFINITIONS <defs...>] [ALLOW_UNDEFINED])
#   The test driver alone, as VcdX.so in <dir> (a Vcd/ beside a test runner, or a folder
#   that tests copy it from). Test trees only.
function(kestrel_test_driver)
  cmake_parse_arguments(TD "ALLOW_UNDEFINED" "NAME;OUTPUT_DIRECTORY" "DEFINITIONS" ${ARGN})
  set(_undefined)
  if(TD_ALLOW_UNDEFINED)
    set(_undefined ALLOW_UNDEFINED)
  endif()
  kestrel_driver(NAME ${TD_NAME} SOURCES ${KESTREL_TEST_DRIVER_DIR}/TestDriver.c
                 DEFINITIONS ${TD_DEFINITIONS} OUTPUT_DIRECTORY ${TD_OUTPUT_DIRECTORY} ${_undefined})
endfunction()

# kestrel_test_camera(NAME <target> OUTPUT_DIRECTORY <dir> [OUTPUT_NAME <VcdX>])
#   The test driver as the programs' tests use it: besides its configured cameras it
#   plays video files and the generated scene. Test trees only: place it in a Vcd/
#   beside a test runner, never beside a shipped program.
function(kestrel_test_camera)
  cmake_parse_arguments(TC "" "NAME;OUTPUT_DIRECTORY;OUTPUT_NAME" "" ${ARGN})
  set(_dir ${KESTREL_TEST_DRIVER_DIR})
  kestrel_driver(NAME ${TC_NAME} SOURCES ${_dir}/TestDriver.c ${_dir}/TestCameraScene.c ${_dir}/TestCameraPace.c
                 LIBRARIES kestrel_video kestrel_formats m
                 DEFINITIONS TEST_DRIVER_FRAME_SOURCES
                 OUTPUT_DIRECTORY ${TC_OUTPUT_DIRECTORY})
  if(TC_OUTPUT_NAME)
    set_target_properties(${TC_NAME} PROPERTIES OUTPUT_NAME ${TC_OUTPUT_NAME})
  endif()
endfunction()
