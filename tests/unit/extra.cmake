# --- sound: fixture encoders (begin) ---------------------------------------------------
# The sound tests encode their own Ogg Vorbis and MP3 fixtures, with the generator's encoders.
if(TARGET unit_sound_test)
  target_link_libraries(unit_sound_test PRIVATE kx_audio_encoders)
endif()
# --- sound: fixture encoders (end) -----------------------------------------------------
