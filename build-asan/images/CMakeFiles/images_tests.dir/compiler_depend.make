# Empty compiler generated dependencies file for images_tests.
# This may be replaced when dependencies are built.
