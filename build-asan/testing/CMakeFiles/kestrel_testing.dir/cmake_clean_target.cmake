file(REMOVE_RECURSE
  "libkestrel_testing.a"
)
