file(REMOVE_RECURSE
  "libkestrel_format_wsq.a"
)
