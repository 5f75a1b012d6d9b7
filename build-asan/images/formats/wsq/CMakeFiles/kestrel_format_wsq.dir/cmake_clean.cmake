file(REMOVE_RECURSE
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqCodestream.cpp.o"
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqCodestream.cpp.o.d"
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqContext.cpp.o"
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqContext.cpp.o.d"
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqQuantize.cpp.o"
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqQuantize.cpp.o.d"
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqTransform.cpp.o"
  "CMakeFiles/kestrel_format_wsq.dir/src/WsqTransform.cpp.o.d"
  "libkestrel_format_wsq.a"
  "libkestrel_format_wsq.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kestrel_format_wsq.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
