# Empty dependencies file for kestrel_images.
# This may be replaced when dependencies are built.
