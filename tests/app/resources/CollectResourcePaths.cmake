# Writes every ":/res/..." text found in the sources of app/ and update/ to
# OUTPUT, one per line with "file:line: " in front, sorted. A text ends at a
# quote, a parenthesis, a semicolon or the end of the line (style-sheet url()s
# are unquoted, and paths may hold blanks).
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.ui ${SOURCE_DIR}/app/*.qss
  ${SOURCE_DIR}/update/*.cpp ${SOURCE_DIR}/update/*.h ${SOURCE_DIR}/update/*.ui ${SOURCE_DIR}/update/*.qss)
set(found "")
foreach(src ${sources})
  file(STRINGS ${src} lines REGEX ":/res/")
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${src})
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL ":/res/[^\"'();]*" hits "${line}")
    foreach(hit IN LISTS hits)
      string(STRIP "${hit}" hit)
      list(APPEND found "${rel}: ${hit}")
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES found)
list(SORT found)
string(REPLACE ";" "\n" text "${found}")
file(WRITE ${OUTPUT}.tmp "${text}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
