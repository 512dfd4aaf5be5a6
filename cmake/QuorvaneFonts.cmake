# The typesetter's data folder: the six DejaVu files of the Debian packages
# fonts-dejavu-core and fonts-dejavu-extra, copied into <build>/data/fonts/ttf
# (and installed to share/quorvane/fonts/ttf), so the program uses its own
# files and never depends on what a machine has installed.
set(QUORVANE_DATA_DIR ${CMAKE_BINARY_DIR}/data)
set(_quorvane_font_dirs /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu /usr/share/fonts/TTF)
foreach(font DejaVuSerif.ttf DejaVuSerif-Bold.ttf DejaVuSerif-Italic.ttf
             DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSans-Oblique.ttf)
  unset(_font_path CACHE)
  find_file(_font_path ${font} PATHS ${_quorvane_font_dirs} NO_DEFAULT_PATH)
  if(NOT _font_path)
    message(FATAL_ERROR "${font} not found: install fonts-dejavu-core and fonts-dejavu-extra (scripts/setup)")
  endif()
  configure_file(${_font_path} ${QUORVANE_DATA_DIR}/fonts/ttf/${font} COPYONLY)
  install(FILES ${_font_path} DESTINATION share/quorvane/fonts/ttf)
  unset(_font_path CACHE)
endforeach()
