file(REMOVE_RECURSE
  "libkestrel_images.a"
)
