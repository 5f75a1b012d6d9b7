# wxWidgets for every GUI target. CMake's FindwxWidgets gives variables, not an imported
# target, so they are wrapped once here in the interface target kestrel_wx.
if(NOT TARGET kestrel_wx)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
  add_library(kestrel_wx INTERFACE)
  target_include_directories(kestrel_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(kestrel_wx INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(kestrel_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(kestrel_wx INTERFACE ${wxWidgets_LIBRARIES})
endif()

# kestrel_gui_tests(NAME <runner> DEPS <targets...>)
#   A GoogleTest runner whose tests run on the GUI thread of a wx application. The
#   whole runner is one CTest case (label "gui") under its own virtual X server, with
#   HOME in a fresh temporary folder; screenshots go to <build>/screens.
function(kestrel_gui_tests)
  cmake_parse_arguments(KT "" "NAME" "DEPS" ${ARGN})
  if(NOT KESTREL_BUILD_TESTS)
    return()
  endif()
  kestrel_test_runner(${KT_NAME} kestrel_gui_testing ${KT_DEPS})
  if(NOT ${KT_NAME}_CREATED)
    return()
  endif()
  add_test(NAME ${KT_NAME}
           COMMAND ${PROJECT_SOURCE_DIR}/testing/gui/run-under-xvfb.sh $<TARGET_FILE:${KT_NAME}>
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # A whole GUI runner is one CTest case: its bound guards against a hang, and a busy
  # machine running the sanitizer tree takes the runner past five minutes.
  set_tests_properties(${KT_NAME} PROPERTIES
    LABELS gui
    SKIP_RETURN_CODE 77
    TIMEOUT 900
    ENVIRONMENT "KESTREL_TEST_DATA=${KESTREL_TEST_DATA};KESTREL_SCREENS=${CMAKE_BINARY_DIR}/screens;LC_ALL=C.UTF-8;TZ=UTC")
endfunction()

# kestrel_starts_clean_tests(PROGRAM <target> TITLE <window title>)
#   Two CTest cases (label "gui"), <target>_starts_clean_bare and <target>_starts_clean_openbox:
#   the program started under its own virtual X server, with no window manager and under
#   openbox, writes no critical line to stderr (testing/gui/starts-clean.sh); screenshots
#   go to <build>/screens.
function(kestrel_starts_clean_tests)
  cmake_parse_arguments(KT "" "PROGRAM;TITLE" "" ${ARGN})
  if(NOT KESTREL_BUILD_TESTS)
    return()
  endif()
  foreach(mode bare openbox)
    set(_name ${KT_PROGRAM}_starts_clean_${mode})
    add_test(NAME ${_name}
             COMMAND ${PROJECT_SOURCE_DIR}/testing/gui/run-under-xvfb.sh ${PROJECT_SOURCE_DIR}/testing/gui/starts-clean.sh
                     ${mode} $<TARGET_FILE:${KT_PROGRAM}> ${KT_TITLE} ${CMAKE_BINARY_DIR}/screens/${KT_PROGRAM}-${mode})
    set_tests_properties(${_name} PROPERTIES LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 120
                         ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC")
  endforeach()
endfunction()
