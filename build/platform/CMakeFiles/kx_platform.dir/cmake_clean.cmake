file(REMOVE_RECURSE
  "CMakeFiles/kx_platform.dir/core.cpp.o"
  "CMakeFiles/kx_platform.dir/core.cpp.o.d"
  "CMakeFiles/kx_platform.dir/scaffold.cpp.o"
  "CMakeFiles/kx_platform.dir/scaffold.cpp.o.d"
  "libkx_platform.a"
  "libkx_platform.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kx_platform.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
