# The device's look, generated at build time and embedded through
# br_resources: every picture (tools/artgen) and the base font
# ":arialuni-sim.ttf" (tools/fontgen). Included by resources/CMakeLists.txt.
set(look_dir ${CMAKE_CURRENT_BINARY_DIR}/look)
file(MAKE_DIRECTORY ${look_dir} ${CMAKE_BINARY_DIR}/screenshots)

# Pictures. artgen rewrites only changed files; the stamp marks a run.
set(look_images_qrc ${look_dir}/look_images.qrc)
set(look_images_stamp ${look_dir}/look_images.stamp)
add_custom_command(OUTPUT ${look_images_qrc} ${look_images_stamp}
  COMMAND br_artgen ${look_dir} --contact-sheet ${CMAKE_BINARY_DIR}/screenshots/look-contact-sheet.png
  COMMAND ${CMAKE_COMMAND} -E touch ${look_images_qrc} ${look_images_stamp}
  DEPENDS br_artgen
  COMMENT "Drawing the device's pictures"
  VERBATIM)

# Base font: Noto scripts in full, CJK cut to what the translations use.
set(look_font ${look_dir}/arialuni-sim.ttf)
file(GLOB look_languages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/language_*.xml)
list(SORT look_languages)
add_custom_command(OUTPUT ${look_font}
  COMMAND ${BREVANTO_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.py ${look_font} ${look_languages}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fontgen/fontgen.py ${look_languages}
  COMMENT "Building the base font"
  VERBATIM)
set(look_font_qrc ${look_dir}/look_font.qrc)
file(CONFIGURE OUTPUT ${look_font_qrc} CONTENT
  "<!DOCTYPE RCC><RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n    <file alias=\"arialuni-sim.ttf\">${look_font}</file>\n  </qresource>\n</RCC>\n")

list(APPEND BR_RESOURCE_QRC_FILES ${look_images_qrc} ${look_font_qrc})
list(APPEND BR_RESOURCE_QRC_DEPENDS ${look_images_stamp} ${look_font})
