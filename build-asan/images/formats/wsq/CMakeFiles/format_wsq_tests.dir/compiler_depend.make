# Empty compiler generated dependencies file for format_wsq_tests.
# This may be replaced when dependencies are built.
