# What keeps a cold build of the whole tree (program, engine, every test and
# benchmark) short enough for a small machine: the compiler cache, lighter
# debug information where only the sanitizers' reports read it, and
# precompiled headers for the outside headers that nearly every file of a
# target parses again (Qt, OpenCV, GoogleTest, the standard library).
#
# BRIVANE_PCH=OFF builds without precompiled headers (to check that every
# file still includes what it uses); BRIVANE_UNITY=OFF compiles every file on
# its own.

option(BRIVANE_PCH "Precompile the outside headers that most files include" ON)
option(BRIVANE_UNITY "Compile the files of each target in batches" ON)

# Rebuilds (and CI from a clean clone on a machine that built before) go
# through ccache when it is there. A precompiled header is only cached with
# these sloppiness settings: the header is made during the build, so its time
# stamps are always new, and it records the macros it was made with.
find_program(BRIVANE_CCACHE ccache)
if(BRIVANE_CCACHE)
  set(_launcher ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${BRIVANE_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# lld links the many test programs in a third less time than the default
# linker; without it the default linker is used.
find_program(BRIVANE_LLD ld.lld)
if(BRIVANE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizers' reports need file and line, not variables: line tables
# (-g1) cost a third less to compile and link than full debug information.
if(BRIVANE_SANITIZE)
  add_compile_options(-g1)
endif()

# The header sets. Each is a list of headers a target's files include anyway;
# a target gets the widest set its link libraries allow.
set(BRIVANE_PCH_STD
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstdlib> <cstring> <functional> <map> <memory>
  <mutex> <string> <utility> <vector>)
set(BRIVANE_PCH_QTCORE
  ${BRIVANE_PCH_STD}
  <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QList>
  <QtCore/QMap> <QtCore/QObject> <QtCore/QPointF> <QtCore/QSet> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QVariant> <QtCore/QVector>)
set(BRIVANE_PCH_QTGUI
  ${BRIVANE_PCH_QTCORE}
  <QtGui/QColor> <QtGui/QImage> <QtGui/QMatrix4x4>)
set(BRIVANE_PCH_WIDGETS
  ${BRIVANE_PCH_QTGUI}
  <QtGui/QFont> <QtGui/QPainter> <QtWidgets/QApplication> <QtWidgets/QDialog> <QtWidgets/QHBoxLayout>
  <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QSlider>
  <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)
set(BRIVANE_PCH_ENGINE
  ${BRIVANE_PCH_QTGUI}
  <QtCore/QRecursiveMutex> <QtGui/QQuaternion> <QtGui/QVector2D> <QtGui/QVector3D> <QtGui/QVector4D>
  <opencv2/core.hpp>)
set(BRIVANE_PCH_TEST_CORE ${BRIVANE_PCH_QTCORE} <gtest/gtest.h>)
set(BRIVANE_PCH_TEST_GUI ${BRIVANE_PCH_WIDGETS} <gtest/gtest.h>)

# brivane_precompile(<target> <set>): the target's C++ files start from the
# named set (STD, QTCORE, QTGUI, WIDGETS, ENGINE, TEST_CORE, TEST_GUI).
function(brivane_precompile target set)
  if(NOT BRIVANE_PCH)
    return()
  endif()
  set(headers)
  foreach(header IN LISTS BRIVANE_PCH_${set})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# brivane_precompile_like(<target> <from>): the target's C++ files use the
# header that <from> made. Only for targets compiled with the same flags: a
# header made with other flags is not used (-Winvalid-pch says so) and the
# files then compile as they would without it.
function(brivane_precompile_like target from)
  if(BRIVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# Unity builds: the files of every library, program and test program are
# compiled eight to a batch. Most of a file's compile time goes to the
# templates and inline functions of the headers it shares with its neighbours
# (Qt's containers, GoogleTest's parameterised suites); a batch makes them
# once. Files of one target therefore keep their file-local names (anonymous
# namespaces, statics) distinct from those of every other file of the target,
# not only from the seven that share its batch today: adding a file moves the
# batches' borders. BRIVANE_UNITY_BATCH_SIZE=0 puts all files of a target in
# one batch, which shows any two that clash. A file that cannot share a batch
# sets SKIP_UNITY_BUILD_INCLUSION.
set(BRIVANE_UNITY_BATCH_SIZE 8 CACHE STRING
  "Files of a target compiled in one batch (0: all of them)")
if(BRIVANE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${BRIVANE_UNITY_BATCH_SIZE})
  # In a batch every file is an included one, and GCC warns about a test
  # fixture of an anonymous namespace as it would in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()
