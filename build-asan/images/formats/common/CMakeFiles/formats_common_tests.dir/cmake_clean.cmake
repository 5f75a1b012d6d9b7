file(REMOVE_RECURSE
  "CMakeFiles/formats_common_tests.dir/tests/AttributeListTest.cpp.o"
  "CMakeFiles/formats_common_tests.dir/tests/AttributeListTest.cpp.o.d"
  "CMakeFiles/formats_common_tests.dir/tests/BufferIoTest.cpp.o"
  "CMakeFiles/formats_common_tests.dir/tests/BufferIoTest.cpp.o.d"
  "CMakeFiles/formats_common_tests.dir/tests/HuffmanTest.cpp.o"
  "CMakeFiles/formats_common_tests.dir/tests/HuffmanTest.cpp.o.d"
  "CMakeFiles/formats_common_tests.dir/tests/JpegMarkersTest.cpp.o"
  "CMakeFiles/formats_common_tests.dir/tests/JpegMarkersTest.cpp.o.d"
  "formats_common_tests"
  "formats_common_tests.pdb"
  "formats_common_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/formats_common_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
