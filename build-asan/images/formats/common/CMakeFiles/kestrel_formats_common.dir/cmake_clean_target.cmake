file(REMOVE_RECURSE
  "libkestrel_formats_common.a"
)
