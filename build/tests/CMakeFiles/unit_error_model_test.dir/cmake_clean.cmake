file(REMOVE_RECURSE
  "CMakeFiles/unit_error_model_test.dir/unit/error_model_test.cpp.o"
  "CMakeFiles/unit_error_model_test.dir/unit/error_model_test.cpp.o.d"
  "unit_error_model_test"
  "unit_error_model_test.pdb"
  "unit_error_model_test[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/unit_error_model_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
