file(REMOVE_RECURSE
  "CMakeFiles/core_tests.dir/tests/ClassLayerTest.cpp.o"
  "CMakeFiles/core_tests.dir/tests/ClassLayerTest.cpp.o.d"
  "CMakeFiles/core_tests.dir/tests/ErrorRecordTest.cpp.o"
  "CMakeFiles/core_tests.dir/tests/ErrorRecordTest.cpp.o.d"
  "CMakeFiles/core_tests.dir/tests/ExceptionTest.cpp.o"
  "CMakeFiles/core_tests.dir/tests/ExceptionTest.cpp.o.d"
  "core_tests"
  "core_tests.pdb"
  "core_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/core_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
