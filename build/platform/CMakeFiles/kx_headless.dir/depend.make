# Empty dependencies file for kx_headless.
# This may be replaced when dependencies are built.
