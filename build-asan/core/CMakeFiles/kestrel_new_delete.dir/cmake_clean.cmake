file(REMOVE_RECURSE
  "CMakeFiles/kestrel_new_delete.dir/newdelete/KNewDelete.cpp.o"
  "CMakeFiles/kestrel_new_delete.dir/newdelete/KNewDelete.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kestrel_new_delete.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
