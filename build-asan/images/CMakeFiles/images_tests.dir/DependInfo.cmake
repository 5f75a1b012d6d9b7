
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/images/tests/PixelFormatTest.cpp" "images/CMakeFiles/images_tests.dir/tests/PixelFormatTest.cpp.o" "gcc" "images/CMakeFiles/images_tests.dir/tests/PixelFormatTest.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/fmt10/build-asan/images/CMakeFiles/kestrel_images.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/testing/CMakeFiles/kestrel_testing.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/core/CMakeFiles/kestrel_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
