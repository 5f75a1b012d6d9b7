
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/images/formats/wsq/src/WsqCodestream.cpp" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqCodestream.cpp.o" "gcc" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqCodestream.cpp.o.d"
  "/work/wt/fmt10/images/formats/wsq/src/WsqContext.cpp" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqContext.cpp.o" "gcc" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqContext.cpp.o.d"
  "/work/wt/fmt10/images/formats/wsq/src/WsqQuantize.cpp" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqQuantize.cpp.o" "gcc" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqQuantize.cpp.o.d"
  "/work/wt/fmt10/images/formats/wsq/src/WsqTransform.cpp" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqTransform.cpp.o" "gcc" "images/formats/wsq/CMakeFiles/kestrel_format_wsq.dir/src/WsqTransform.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/fmt10/build-asan/images/CMakeFiles/kestrel_images.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/core/CMakeFiles/kestrel_core.dir/DependInfo.cmake"
  "/work/wt/fmt10/build-asan/images/formats/common/CMakeFiles/kestrel_formats_common.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
