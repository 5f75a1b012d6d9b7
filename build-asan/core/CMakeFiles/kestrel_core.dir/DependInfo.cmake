
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/core/src/ErrorText.cpp" "core/CMakeFiles/kestrel_core.dir/src/ErrorText.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/ErrorText.cpp.o.d"
  "/work/wt/fmt10/core/src/KError.cpp" "core/CMakeFiles/kestrel_core.dir/src/KError.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/KError.cpp.o.d"
  "/work/wt/fmt10/core/src/KException.cpp" "core/CMakeFiles/kestrel_core.dir/src/KException.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/KException.cpp.o.d"
  "/work/wt/fmt10/core/src/KFlat.cpp" "core/CMakeFiles/kestrel_core.dir/src/KFlat.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/KFlat.cpp.o.d"
  "/work/wt/fmt10/core/src/KLifecycle.cpp" "core/CMakeFiles/kestrel_core.dir/src/KLifecycle.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/KLifecycle.cpp.o.d"
  "/work/wt/fmt10/core/src/KMemory.cpp" "core/CMakeFiles/kestrel_core.dir/src/KMemory.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/KMemory.cpp.o.d"
  "/work/wt/fmt10/core/src/KObject.cpp" "core/CMakeFiles/kestrel_core.dir/src/KObject.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/KObject.cpp.o.d"
  "/work/wt/fmt10/core/src/KObjectClass.cpp" "core/CMakeFiles/kestrel_core.dir/src/KObjectClass.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/KObjectClass.cpp.o.d"
  "/work/wt/fmt10/core/src/ThreadLocal.cpp" "core/CMakeFiles/kestrel_core.dir/src/ThreadLocal.cpp.o" "gcc" "core/CMakeFiles/kestrel_core.dir/src/ThreadLocal.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
