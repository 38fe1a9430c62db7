file(REMOVE_RECURSE
  "libkx_test_support.a"
)
