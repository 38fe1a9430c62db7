file(REMOVE_RECURSE
  "libkx_headless.a"
)
