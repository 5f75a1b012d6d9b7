# Empty dependencies file for kestrel_testing.
# This may be replaced when dependencies are built.
