# Empty compiler generated dependencies file for formats_common_tests.
# This may be replaced when dependencies are built.
