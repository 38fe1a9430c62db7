# The built-in 8x8 and 8x16 fonts: Debian's VGA console fonts, turned into C++ tables.
find_package(ZLIB REQUIRED)
add_executable(kx_psf_to_cpp ${CMAKE_CURRENT_SOURCE_DIR}/fontgen/psf_to_cpp.cpp)
target_link_libraries(kx_psf_to_cpp PRIVATE ZLIB::ZLIB)

set(KX_CONSOLE_FONTS /usr/share/consolefonts CACHE PATH "Folder of the Lat15 VGA console fonts")
set(KX_FONT_SOURCES)
foreach(h 8 16)
  set(in ${KX_CONSOLE_FONTS}/Lat15-VGA${h}.psf.gz)
  if(NOT EXISTS ${in})
    message(FATAL_ERROR "${in} is missing: install console-setup-linux (scripts/install-deps.sh)")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/font_vga${h}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND kx_psf_to_cpp ${in} ${h} kFontVga${h} ${out}
    DEPENDS kx_psf_to_cpp ${in}
    COMMENT "Font table from Lat15-VGA${h}"
    VERBATIM)
  list(APPEND KX_FONT_SOURCES ${out})
endforeach()
target_sources(kx_platform PRIVATE ${KX_FONT_SOURCES})
