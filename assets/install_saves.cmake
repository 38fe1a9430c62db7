# Runs at install time, after DATA, with kx_save_files and kx_data_file (a file of DATA) set:
# puts each shipped save file into SAVE only where there is none yet. A later install (the
# game command runs one every time) keeps the player's settings and high scores, whatever
# their time stamps; a link is kept as it is.

# Run by itself (below): installs the file of DATA once more, which the install reports under
# the path it really writes to (always, whatever CMAKE_INSTALL_MESSAGE the build chose).
if(DEFINED kx_where_is)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/DATA" TYPE FILE MESSAGE_ALWAYS FILES "${kx_where_is}")
  return()
endif()

# SAVE sits beside DATA. Where that is, only the install itself says: it puts DESTDIR in
# front, takes a relative prefix or DESTDIR from the folder it runs in, expands ~ and ~user
# and tidies slashes, and its manifest leaves DESTDIR out. Looked for anywhere else, played
# saves would go unseen and be replaced. DATA was just installed, so this copies nothing.
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX}"
          "-Dkx_where_is=${kx_data_file}" -P "${CMAKE_CURRENT_LIST_FILE}"
  OUTPUT_VARIABLE report
  RESULT_VARIABLE failed)
get_filename_component(data_name "${kx_data_file}" NAME)
if(failed OR NOT report MATCHES "-- [A-Za-z-]+: ([^\n]*)/DATA/${data_name}\n")
  message(FATAL_ERROR "Could not tell where DATA was installed: ${failed}\n${report}")
endif()
set(game_dir "${CMAKE_MATCH_1}")

foreach(save IN LISTS kx_save_files)
  get_filename_component(name "${save}" NAME)
  set(installed "${game_dir}/SAVE/${name}")
  if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
    message(STATUS "Keeping: ${installed}")
  else()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/SAVE" TYPE FILE FILES "${save}")
  endif()
endforeach()
