# Runs at install time with kx_save_files set: puts each shipped save file into SAVE only
# where there is none yet. A later install (the game command runs one every time) keeps the
# player's settings and high scores, whatever their time stamps; a link is kept as it is.

# The folder file(INSTALL) writes to for a DESTINATION of `dir`. It takes a relative
# DESTINATION from the folder the install runs in, and puts DESTDIR before it as its own
# path tidying leaves it: back slashes made forward, doubled slashes made single (unless
# the only pair opens it), a leading ~ made $HOME and a trailing slash dropped. Checked
# anywhere else, a prefix like "relp" under DESTDIR would find no saves and replace them.
function(kx_installed_dir dir out)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${dir}")
  endif()
  set(destdir "$ENV{DESTDIR}")
  if(NOT destdir STREQUAL "")
    string(REPLACE "\\" "/" destdir "${destdir}")
    if(destdir MATCHES ".//")
      string(REPLACE "//" "/" destdir "${destdir}")
    endif()
    if(destdir MATCHES "^~(/|$)" AND DEFINED ENV{HOME})
      string(SUBSTRING "${destdir}" 1 -1 rest)
      set(destdir "$ENV{HOME}${rest}")
    endif()
    if(destdir MATCHES "./$")
      string(REGEX REPLACE "/$" "" destdir "${destdir}")
    endif()
    set(dir "${destdir}${dir}")
    # A relative DESTDIR is taken from the folder the install runs in, like the prefix.
    if(NOT IS_ABSOLUTE "${dir}")
      set(dir "${CMAKE_CURRENT_BINARY_DIR}/${dir}")
    endif()
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

kx_installed_dir("${CMAKE_INSTALL_PREFIX}/SAVE" save_dir)
foreach(save IN LISTS kx_save_files)
  get_filename_component(name "${save}" NAME)
  set(installed "${save_dir}/${name}")
  if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
    message(STATUS "Keeping: ${installed}")
  else()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/SAVE" TYPE FILE FILES "${save}")
  endif()
endforeach()
