# Runs at install time with kx_save_files set: puts each shipped save file into SAVE only
# where there is none yet. A later install (the game command runs one every time) keeps the
# player's settings and high scores, whatever their time stamps; a link is kept as it is.
foreach(save IN LISTS kx_save_files)
  get_filename_component(name "${save}" NAME)
  set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/SAVE/${name}")
  if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
    message(STATUS "Keeping: ${installed}")
  else()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/SAVE" TYPE FILE FILES "${save}")
  endif()
endforeach()
