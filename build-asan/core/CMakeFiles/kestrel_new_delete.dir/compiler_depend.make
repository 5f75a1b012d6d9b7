# Empty compiler generated dependencies file for kestrel_new_delete.
# This may be replaced when dependencies are built.
