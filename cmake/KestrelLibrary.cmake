# kestrel_library(NAME <target> [DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#                 [INTERNAL_DEPS <libraries...>])
#   A library folder holds include/ (public headers, installed), src/ (sources and
#   internal headers, never installed) and tests/ (GoogleTest sources). Sources are
#   globbed so that adding a file never needs an edit here.
#   <target>_internals is an interface target over src/: another target of the tree
#   reaches the library's internal headers through kestrel_use_internals.
#   INTERNAL_DEPS names the libraries whose internal headers this one uses.
function(kestrel_library)
  cmake_parse_arguments(KL "" "NAME" "DEPS;PRIVATE_DEPS;INTERNAL_DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  add_library(${KL_NAME} STATIC ${_src})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    kestrel_public_headers(${KL_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${KL_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${KL_NAME} PUBLIC ${KL_DEPS} PRIVATE ${KL_PRIVATE_DEPS})
  add_library(${KL_NAME}_internals INTERFACE)
  target_include_directories(${KL_NAME}_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  foreach(library IN LISTS KL_INTERNAL_DEPS)
    target_link_libraries(${KL_NAME}_internals INTERFACE ${library}_internals)
  endforeach()
  kestrel_use_internals(${KL_NAME} ${KL_INTERNAL_DEPS})
endfunction()

# kestrel_use_internals(<target> <libraries...>)
#   Lets <target> include the internal headers of the kestrel_library targets named
#   (and of the libraries whose internals theirs use). The link exists in the build tree
#   only, so no installed target carries it and no internal header is installed.
function(kestrel_use_internals target)
  foreach(library IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:${library}_internals>)
  endforeach()
endfunction()

# kestrel_public_headers(<target> <folder>)
#   Makes <folder> a public include folder of <target> in the build tree and records it,
#   so that installing the target (KestrelInstall.cmake) copies its headers into the
#   one installed header folder.
function(kestrel_public_headers target folder)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${folder}>)
  set_property(TARGET ${target} APPEND PROPERTY KESTREL_HEADER_FOLDERS ${folder})
endfunction()

# Compile options of the test runners' own code, and of the support libraries whose
# precompiled headers the runners reuse (GCC takes a precompiled header only into code
# compiled with the same optimisation).
set(KESTREL_TEST_CODE_OPTIONS -O0)

# kestrel_test_support(<support target> <headers...>)
#   Compiles a test-support library as the runners' own code and precompiles <headers>
#   with it, for the runners linking it to reuse.
function(kestrel_test_support support)
  # Only executables link it: compiled as their code is (-fPIE, not a library's -fPIC),
  # since GCC refuses a precompiled header made with the other setting.
  set_target_properties(${support} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${support} PRIVATE ${KESTREL_TEST_CODE_OPTIONS} -fPIE)
  target_precompile_headers(${support} PRIVATE ${ARGN})
endfunction()

# kestrel_test_runner(<runner> <support target> <deps...>)
#   The GoogleTest runner of a library from tests/*.cpp, linked with a test-support
#   library and the toolkit's global operator new/delete (kestrel_new_delete), as
#   programs are: link that object library into every executable, never into a library.
#   The runner reaches the internal headers of the libraries among <deps> (white-box
#   tests). Sets <runner>_CREATED in the caller when there were tests to build. Only
#   the files directly in tests/ belong to it: a subfolder holds a runner of its own.
function(kestrel_test_runner runner support)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _tests)
    set(${runner}_CREATED FALSE PARENT_SCOPE)
    return()
  endif()
  add_executable(${runner} ${_tests})
  target_include_directories(${runner} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${runner} PRIVATE ${ARGN} ${support} kestrel_new_delete)
  # The runners' own code is compiled without optimisation in every tree: what the tests
  # check is the libraries, which keep theirs, and the test files (GoogleTest's macros
  # and templates) then compile in about half the time.
  target_compile_options(${runner} PRIVATE ${KESTREL_TEST_CODE_OPTIONS})
  # At -O0 parsing is half of a test file's cost, and GoogleTest's and GoogleMock's
  # headers (with wxWidgets' for GUI runners) most of that: the support library
  # precompiles them once per tree and every runner reuses its header.
  target_precompile_headers(${runner} REUSE_FROM ${support})
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep}_internals)
      kestrel_use_internals(${runner} ${dep})
    endif()
  endforeach()
  set(${runner}_CREATED TRUE PARENT_SCOPE)
endfunction()

# kestrel_tests(NAME <runner> DEPS <targets...>)
#   One GoogleTest runner per library; every test is its own CTest case.
function(kestrel_tests)
  cmake_parse_arguments(KT "" "NAME" "DEPS" ${ARGN})
  if(NOT KESTREL_BUILD_TESTS)
    return()
  endif()
  kestrel_test_runner(${KT_NAME} kestrel_testing ${KT_DEPS})
  if(NOT ${KT_NAME}_CREATED)
    return()
  endif()
  kestrel_discover_tests(${KT_NAME})
endfunction()

# kestrel_discover_tests(<runner>)
#   Makes every GoogleTest test of <runner> its own CTest case, run in the current
#   binary folder with the test data, a UTF-8 locale and UTC.
function(kestrel_discover_tests runner)
  include(GoogleTest)
  # The clang fuzz build compiles the tests without running them: listing them there
  # would only start every runner once more after each link.
  if(KESTREL_FUZZ)
    set(_discovery PRE_TEST)
  else()
    set(_discovery POST_BUILD)
  endif()
  gtest_discover_tests(${runner}
    DISCOVERY_MODE ${_discovery}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KESTREL_TEST_DATA=${KESTREL_TEST_DATA};LC_ALL=C.UTF-8;TZ=UTC")
endfunction()
