# Desktop window tests: programs on the real backend, driven by the scripts in this folder.
if(TARGET kx_desktop)
  set(KX_E2E_DESKTOP ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop)

  add_executable(kx_window_probe ${KX_E2E_DESKTOP}/window_probe.cpp)
  target_link_libraries(kx_window_probe PRIVATE kx_desktop)
  set_target_properties(kx_window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)

  add_executable(kx_wm_close ${KX_E2E_DESKTOP}/wm_close.cpp)
  pkg_check_modules(KXE2E_X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(kx_wm_close PRIVATE PkgConfig::KXE2E_X11)
  set_target_properties(kx_wm_close PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)

  # The backend's window-free parts: key mapping, the report's layout, picture placement,
  # icons and the frame hand-off.
  add_executable(unit_desktop_parts_test ${KX_E2E_DESKTOP}/desktop_parts_test.cpp)
  target_link_libraries(unit_desktop_parts_test PRIVATE kx_desktop GTest::gtest_main)
  gtest_discover_tests(unit_desktop_parts_test DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit)
endif()

# --- sound on OpenAL Soft (begin) ------------------------------------------------------
if(TARGET kx_desktop)
  set(KX_E2E_SOUND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sound)

  # The sound rules on the null output, and a tone recorded by the wave output.
  add_executable(e2e_openal_sound_test ${KX_E2E_SOUND}/openal_sound_test.cpp)
  target_link_libraries(e2e_openal_sound_test PRIVATE kx_test_support kx_desktop GTest::gtest)
  gtest_discover_tests(e2e_openal_sound_test DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS e2e ENVIRONMENT "ALSOFT_DRIVERS=null")

endif()
# --- sound on OpenAL Soft (end) --------------------------------------------------------
