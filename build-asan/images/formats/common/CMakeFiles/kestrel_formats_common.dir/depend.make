# Empty dependencies file for kestrel_formats_common.
# This may be replaced when dependencies are built.
