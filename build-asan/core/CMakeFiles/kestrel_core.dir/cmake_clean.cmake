file(REMOVE_RECURSE
  "CMakeFiles/kestrel_core.dir/src/ErrorText.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/ErrorText.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/KError.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/KError.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/KException.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/KException.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/KFlat.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/KFlat.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/KLifecycle.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/KLifecycle.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/KMemory.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/KMemory.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/KObject.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/KObject.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/KObjectClass.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/KObjectClass.cpp.o.d"
  "CMakeFiles/kestrel_core.dir/src/ThreadLocal.cpp.o"
  "CMakeFiles/kestrel_core.dir/src/ThreadLocal.cpp.o.d"
  "libkestrel_core.a"
  "libkestrel_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kestrel_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
