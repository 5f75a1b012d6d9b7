
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/images/src/KPixelFormat.cpp" "images/CMakeFiles/kestrel_images.dir/src/KPixelFormat.cpp.o" "gcc" "images/CMakeFiles/kestrel_images.dir/src/KPixelFormat.cpp.o.d"
  "/work/wt/fmt10/images/src/PixelDefaults.cpp" "images/CMakeFiles/kestrel_images.dir/src/PixelDefaults.cpp.o" "gcc" "images/CMakeFiles/kestrel_images.dir/src/PixelDefaults.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/fmt10/build-asan/core/CMakeFiles/kestrel_core.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
