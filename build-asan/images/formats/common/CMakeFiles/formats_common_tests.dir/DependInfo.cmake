
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/images/formats/common/tests/AttributeListTest.cpp" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/AttributeListTest.cpp.o" "gcc" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/AttributeListTest.cpp.o.d"
  "/work/wt/fmt10/images/formats/common/tests/BufferIoTest.cpp" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/BufferIoTest.cpp.o" "gcc" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/BufferIoTest.cpp.o.d"
  "/work/wt/fmt10/images/formats/common/tests/HuffmanTest.cpp" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/HuffmanTest.cpp.o" "gcc" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/HuffmanTest.cpp.o.d"
  "/work/wt/fmt10/images/formats/common/tests/JpegMarkersTest.cpp" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/JpegMarkersTest.cpp.o" "gcc" "images/formats/common/CMakeFiles/formats_common_tests.dir/tests/JpegMarkersTest.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/fmt10/build-asan/images/formats/common/CMakeFiles/kestrel_formats_common.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/testing/CMakeFiles/kestrel_testing.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/core/CMakeFiles/kestrel_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
