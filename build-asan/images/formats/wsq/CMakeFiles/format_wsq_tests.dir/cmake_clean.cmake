file(REMOVE_RECURSE
  "CMakeFiles/format_wsq_tests.dir/tests/WsqCodecTest.cpp.o"
  "CMakeFiles/format_wsq_tests.dir/tests/WsqCodecTest.cpp.o.d"
  "CMakeFiles/format_wsq_tests.dir/tests/WsqTransformTest.cpp.o"
  "CMakeFiles/format_wsq_tests.dir/tests/WsqTransformTest.cpp.o.d"
  "format_wsq_tests"
  "format_wsq_tests.pdb"
  "format_wsq_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/format_wsq_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
