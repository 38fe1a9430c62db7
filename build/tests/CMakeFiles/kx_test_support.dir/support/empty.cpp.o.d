tests/CMakeFiles/kx_test_support.dir/support/empty.cpp.o: \
 /work/main/tests/support/empty.cpp /usr/include/stdc-predef.h
