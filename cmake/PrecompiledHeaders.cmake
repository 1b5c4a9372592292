# Precompiled headers for the big targets: the Qt, QCoro and standard headers most of their
# units include are parsed once per target instead of once per unit.
#
#   velmora_precompile_headers(target [WIDGETS] [TESTS] [REUSE_FROM other])
#
# The set is the core one (Qt Core, QCoro, the standard library); WIDGETS adds the Qt Widgets
# and Gui headers, TESTS GoogleTest, GoogleMock and Qt Test. REUSE_FROM takes the precompiled
# header of another target built with the same flags instead of making one more.
#
# A unit still includes what it uses: the precompiled header hides a missing #include, which
# shows in a build with -DVELMORA_PCH=OFF, in the fuzz build and in the units scripts/lint parses.
option(VELMORA_PCH "Precompile the Qt, QCoro and standard headers of the big targets" ON)

set(velmora_pch_core
  <algorithm> <array> <chrono> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QSet> <QString> <QStringList> <QTimer>
  <QCoroTask>)
set(velmora_pch_widgets
  <QApplication> <QColor> <QFont> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter>
  <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)
set(velmora_pch_tests
  <gtest/gtest.h> <gmock/gmock.h> <QSignalSpy> <QTemporaryDir> <QTest>)

# ccache caches the units that use a precompiled header only when it may ignore the macros
# and time stamps it cannot see through the header; GCC's -fpch-preprocess lets it hash the
# header's content in preprocessor mode.
if(VELMORA_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

function(velmora_precompile_headers target)
  if(NOT VELMORA_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 pch "WIDGETS;TESTS" "REUSE_FROM" "")
  if(pch_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${pch_REUSE_FROM})
  else()
    set(headers ${velmora_pch_core})
    if(pch_WIDGETS)
      list(APPEND headers ${velmora_pch_widgets})
    endif()
    if(pch_TESTS)
      list(APPEND headers ${velmora_pch_tests})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()
