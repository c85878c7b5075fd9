# The colour profiles the engine reads from its working directory, the program's
# folder: "sRGB.icc" (import), "AdobeRGB.icc" and "Prophoto.icc" (save). They
# come from Debian's colord-data (CC0) under other names.
set(BRIVANE_ICC_SOURCE_DIR /usr/share/color/icc/colord)
set(_icc_pairs
  sRGB.icc sRGB.icc
  AdobeRGB1998.icc AdobeRGB.icc
  ProPhotoRGB.icc Prophoto.icc)
set(_icc_outputs)
while(_icc_pairs)
  list(POP_FRONT _icc_pairs _from _to)
  set(_out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${_to})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${BRIVANE_ICC_SOURCE_DIR}/${_from} ${_out}
    DEPENDS ${BRIVANE_ICC_SOURCE_DIR}/${_from}
    COMMENT "Copying colour profile ${_to}")
  list(APPEND _icc_outputs ${_out})
  install(FILES ${BRIVANE_ICC_SOURCE_DIR}/${_from} DESTINATION bin RENAME ${_to})
endwhile()
add_custom_target(brivane_icc_profiles ALL DEPENDS ${_icc_outputs})
