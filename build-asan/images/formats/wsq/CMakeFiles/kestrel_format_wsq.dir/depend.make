# Empty dependencies file for kestrel_format_wsq.
# This may be replaced when dependencies are built.
