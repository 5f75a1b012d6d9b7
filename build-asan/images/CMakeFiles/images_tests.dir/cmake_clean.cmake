file(REMOVE_RECURSE
  "CMakeFiles/images_tests.dir/tests/PixelFormatTest.cpp.o"
  "CMakeFiles/images_tests.dir/tests/PixelFormatTest.cpp.o.d"
  "images_tests"
  "images_tests.pdb"
  "images_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/images_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
