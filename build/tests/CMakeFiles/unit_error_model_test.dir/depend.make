# Empty dependencies file for unit_error_model_test.
# This may be replaced when dependencies are built.
