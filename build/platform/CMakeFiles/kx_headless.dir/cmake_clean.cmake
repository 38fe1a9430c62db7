file(REMOVE_RECURSE
  "CMakeFiles/kx_headless.dir/backends/headless/headless.cpp.o"
  "CMakeFiles/kx_headless.dir/backends/headless/headless.cpp.o.d"
  "libkx_headless.a"
  "libkx_headless.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kx_headless.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
