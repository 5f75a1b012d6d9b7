# CMake generated Testfile for 
# Source directory: /work/wt/fmt10/images/formats/wsq
# Build directory: /work/wt/fmt10/build-asan/images/formats/wsq
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/fmt10/build-asan/images/formats/wsq/format_wsq_tests[1]_include.cmake")
