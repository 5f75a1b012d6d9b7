# CMake generated Testfile for 
# Source directory: /work/wt/fmt10
# Build directory: /work/wt/fmt10/build-asan
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("testing")
subdirs("core")
subdirs("images")
subdirs("images/formats/common")
subdirs("images/formats/wsq")
