# --- sound: fixture encoders (begin) ---------------------------------------------------
# The sound tests encode their own Ogg Vorbis and MP3 fixtures.
if(TARGET unit_sound_test)
  pkg_check_modules(KXSNDENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
  find_library(KX_MP3LAME_LIBRARY mp3lame REQUIRED)
  target_link_libraries(unit_sound_test PRIVATE PkgConfig::KXSNDENC ${KX_MP3LAME_LIBRARY})
endif()
# --- sound: fixture encoders (end) -----------------------------------------------------
