
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/core/newdelete/KNewDelete.cpp" "core/CMakeFiles/kestrel_new_delete.dir/newdelete/KNewDelete.cpp.o" "gcc" "core/CMakeFiles/kestrel_new_delete.dir/newdelete/KNewDelete.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
