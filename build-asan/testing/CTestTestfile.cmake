# CMake generated Testfile for 
# Source directory: /work/wt/fmt10/testing
# Build directory: /work/wt/fmt10/build-asan/testing
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
