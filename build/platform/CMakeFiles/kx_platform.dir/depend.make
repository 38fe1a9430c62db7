# Empty dependencies file for kx_platform.
# This may be replaced when dependencies are built.
