file(REMOVE_RECURSE
  "libkx_platform.a"
)
