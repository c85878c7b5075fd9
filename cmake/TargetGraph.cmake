# brivane_write_target_graph(<file>): once the whole tree is configured,
# writes <file> with one line "<target> <target>" for every target of this
# build that links another target of this build (its own link libraries and
# those it passes on). Imported targets and plain library names are left out.
# tests/layers checks the graph for loops.

function(_brivane_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _brivane_collect_targets(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_brivane_target_graph_now file)
  _brivane_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(linked "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(items)
        list(APPEND linked ${items})
      endif()
    endforeach()
    set(seen "")
    foreach(item IN LISTS linked)
      # Entries of target_link_libraries calls from other folders are
      # bracketed by "::@(...)" markers; LINK_ONLY wraps private links
      # of static libraries.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "^::@" OR item IN_LIST seen OR NOT TARGET ${item})
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      list(APPEND seen ${item})
      string(APPEND lines "${target} ${item}\n")
    endforeach()
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()

function(brivane_write_target_graph file)
  # A deferred call reads its arguments when it runs: the file's name is
  # written into it now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _brivane_target_graph_now [[${file}]])")
endfunction()
