
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/fmt10/images/formats/common/src/AttributeList.cpp" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/AttributeList.cpp.o" "gcc" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/AttributeList.cpp.o.d"
  "/work/wt/fmt10/images/formats/common/src/BufferIo.cpp" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/BufferIo.cpp.o" "gcc" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/BufferIo.cpp.o.d"
  "/work/wt/fmt10/images/formats/common/src/Huffman.cpp" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/Huffman.cpp.o" "gcc" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/Huffman.cpp.o.d"
  "/work/wt/fmt10/images/formats/common/src/JpegMarkers.cpp" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/JpegMarkers.cpp.o" "gcc" "images/formats/common/CMakeFiles/kestrel_formats_common.dir/src/JpegMarkers.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
