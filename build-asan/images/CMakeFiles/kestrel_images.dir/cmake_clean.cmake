file(REMOVE_RECURSE
  "CMakeFiles/kestrel_images.dir/src/KPixelFormat.cpp.o"
  "CMakeFiles/kestrel_images.dir/src/KPixelFormat.cpp.o.d"
  "CMakeFiles/kestrel_images.dir/src/PixelDefaults.cpp.o"
  "CMakeFiles/kestrel_images.dir/src/PixelDefaults.cpp.o.d"
  "libkestrel_images.a"
  "libkestrel_images.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kestrel_images.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
