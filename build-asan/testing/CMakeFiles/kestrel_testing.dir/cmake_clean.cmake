file(REMOVE_RECURSE
  "CMakeFiles/kestrel_testing.dir/TestData.cpp.o"
  "CMakeFiles/kestrel_testing.dir/TestData.cpp.o.d"
  "CMakeFiles/kestrel_testing.dir/TestMain.cpp.o"
  "CMakeFiles/kestrel_testing.dir/TestMain.cpp.o.d"
  "libkestrel_testing.a"
  "libkestrel_testing.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kestrel_testing.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
