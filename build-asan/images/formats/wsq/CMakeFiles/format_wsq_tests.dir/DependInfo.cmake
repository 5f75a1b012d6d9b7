
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/images/formats/wsq/tests/WsqCodecTest.cpp" "images/formats/wsq/CMakeFiles/format_wsq_tests.dir/tests/WsqCodecTest.cpp.o" "gcc" "images/formats/wsq/CMakeFiles/format_wsq_tests.dir/tests/WsqCodecTest.cpp.o.d"
  "/work/wt/fmt10/images/formats/wsq/tests/WsqTransformTest.cpp" "images/formats/wsq/CMakeFiles/format_wsq_tests.dir/tests/WsqTransformTest.cpp.o" "gcc" "images/formats/wsq/CMakeFiles/format_wsq_tests.dir/tests/WsqTransformTest.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/fmt10/build-asan/images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/images/formats/common/CMakeFiles/kestrel_formats_common.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/testing/CMakeFiles/kestrel_testing.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/images/CMakeFiles/kestrel_images.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/core/CMakeFiles/kestrel_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
