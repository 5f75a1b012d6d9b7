file(REMOVE_RECURSE
  "CMakeFiles/kestrel_formats_common.dir/src/AttributeList.cpp.o"
  "CMakeFiles/kestrel_formats_common.dir/src/AttributeList.cpp.o.d"
  "CMakeFiles/kestrel_formats_common.dir/src/BufferIo.cpp.o"
  "CMakeFiles/kestrel_formats_common.dir/src/BufferIo.cpp.o.d"
  "CMakeFiles/kestrel_formats_common.dir/src/Huffman.cpp.o"
  "CMakeFiles/kestrel_formats_common.dir/src/Huffman.cpp.o.d"
  "CMakeFiles/kestrel_formats_common.dir/src/JpegMarkers.cpp.o"
  "CMakeFiles/kestrel_formats_common.dir/src/JpegMarkers.cpp.o.d"
  "libkestrel_formats_common.a"
  "libkestrel_formats_common.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kestrel_formats_common.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
