# Precompiled headers. A test file spends about half its compile time parsing
# gtest.h and the standard library behind it, a widget file as much again on
# Qt's headers. Each target with several translation units parses them once,
# in a precompiled header, instead of once per unit. (The non-Qt libraries'
# files gain nothing measurable from one.)
#
# The targets compile in unity batches (VNUnityBuild.cmake), so a target has
# few translation units; making the header costs about two parses and each
# unit then saves most of one, so only a target with three units or more gets
# one.
#
# Turn them off with -DVN_PCH=OFF to check that every file includes what it
# uses.

option(VN_PCH "Precompile the GoogleTest and Qt headers of the targets with several translation units" ON)

# Qt's headers that most files of the widget library, the desktop program and
# their tests include, with the standard headers they use most.
set(VN_PCH_QT_HEADERS
  <memory> <string> <vector> <functional> <map> <mutex> <atomic> <algorithm>
  <QApplication> <QWidget> <QLabel> <QPushButton> <QToolButton> <QAction> <QMenu> <QToolBar>
  <QVBoxLayout> <QHBoxLayout> <QGridLayout> <QLineEdit> <QComboBox> <QSpinBox> <QCheckBox> <QTextEdit>
  <QMessageBox> <QPainter> <QMouseEvent> <QIcon> <QColor> <QStyle>
  <QString> <QStringList> <QByteArray> <QMap> <QList> <QSet> <QVariant> <QObject> <QPointer>
  <QThread> <QTimer> <QDir> <QFile> <QFileInfo> <QJsonObject> <QJsonArray> <QJsonDocument>)
# ... and QtTest's, for the widget tests.
set(VN_PCH_QT_TEST_HEADERS <QTest> <QSignalSpy> <QTemporaryDir>)

# The number of translation units of `target`: its files, in unity batches.
function(vn_translation_units target out)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  get_target_property(unity ${target} UNITY_BUILD)
  if(unity)
    get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
    set(alone 0)
    foreach(source IN LISTS sources)
      get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
      if(skip)
        math(EXPR alone "${alone} + 1")
      endif()
    endforeach()
    math(EXPR count "(${count} - ${alone} + ${batch} - 1) / ${batch} + ${alone}")
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# Precompiles `headers...` for `target` when it has units enough to gain.
# Call it after the target has all its sources and its unity setting.
function(vn_precompile target)
  if(NOT VN_PCH)
    return()
  endif()
  vn_translation_units(${target} units)
  if(units GREATER_EQUAL 3)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# A test program: GoogleTest, and Qt's headers when it links Qt's widgets.
function(vn_precompile_test target)
  vn_links_target(${target} Qt5::Widgets widgets)
  if(widgets)
    vn_precompile(${target} <gtest/gtest.h> ${VN_PCH_QT_HEADERS} ${VN_PCH_QT_TEST_HEADERS})
  else()
    vn_precompile(${target} <gtest/gtest.h>)
  endif()
endfunction()
