
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/core/tests/ClassLayerTest.cpp" "core/CMakeFiles/core_tests.dir/tests/ClassLayerTest.cpp.o" "gcc" "core/CMakeFiles/core_tests.dir/tests/ClassLayerTest.cpp.o.d"
  "/work/wt/fmt10/core/tests/ErrorRecordTest.cpp" "core/CMakeFiles/core_tests.dir/tests/ErrorRecordTest.cpp.o" "gcc" "core/CMakeFiles/core_tests.dir/tests/ErrorRecordTest.cpp.o.d"
  "/work/wt/fmt10/core/tests/ExceptionTest.cpp" "core/CMakeFiles/core_tests.dir/tests/ExceptionTest.cpp.o" "gcc" "core/CMakeFiles/core_tests.dir/tests/ExceptionTest.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/fmt10/build-asan/core/CMakeFiles/kestrel_core.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/testing/CMakeFiles/kestrel_testing.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
