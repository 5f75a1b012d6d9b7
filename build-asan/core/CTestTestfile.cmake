# CMake generated Testfile for 
# Source directory: /work/wt/fmt10/core
# Build directory: /work/wt/fmt10/build-asan/core
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/fmt10/build-asan/core/core_tests[1]_include.cmake")
