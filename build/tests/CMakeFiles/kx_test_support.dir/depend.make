# Empty dependencies file for kx_test_support.
# This may be replaced when dependencies are built.
