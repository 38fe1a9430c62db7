file(REMOVE_RECURSE
  "CMakeFiles/kx_test_support.dir/support/empty.cpp.o"
  "CMakeFiles/kx_test_support.dir/support/empty.cpp.o.d"
  "libkx_test_support.a"
  "libkx_test_support.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kx_test_support.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
