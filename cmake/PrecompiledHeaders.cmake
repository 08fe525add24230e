# Precompiled headers: the Qt, nlohmann-json and standard headers that most
# files include, made once and reused by every target through orvex_use_pch():
#   orvex_pch          for targets without widgets (orvex_core, the core tests);
#   orvex_pch_widgets  the same and the widget headers, for everything that
#                      links QtWidgets.
# Code without widgets never sees a widget declaration this way, and a
# sanitized build never asks a core-only program for widget type information.
# All targets share orvex_build_settings, so the options match. The headers come
# in by their folders alone: linking the Qt targets would define QT_NETWORK_LIB,
# QT_WIDGETS_LIB and the like, and GCC refuses a header made with a macro that
# its user lacks. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.
set(orvex_pch_core_headers
  <algorithm> <functional> <memory> <optional> <utility> <vector>
  <nlohmann/json.hpp>
  <QByteArray> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QHash> <QList> <QMutex> <QObject> <QPointer> <QProcess>
  <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QTimer> <QUrl>
  <QNetworkAccessManager> <QNetworkReply> <QImage>)
set(orvex_pch_widget_headers
  <QApplication> <QCheckBox> <QComboBox> <QGroupBox> <QHBoxLayout> <QLabel>
  <QLineEdit> <QMainWindow> <QMessageBox> <QPlainTextEdit> <QProgressBar>
  <QPushButton> <QRadioButton> <QTabWidget> <QVBoxLayout> <QWidget>)

function(orvex_add_pch_target name)
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name} PRIVATE orvex_build_settings)
  # What Qt defines for every user outside debug builds.
  target_compile_definitions(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  foreach(module IN LISTS ARGN)
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

orvex_add_pch_target(orvex_pch Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent nlohmann_json::nlohmann_json)
target_precompile_headers(orvex_pch PRIVATE ${orvex_pch_core_headers})
orvex_add_pch_target(orvex_pch_widgets
  Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent Qt6::Widgets nlohmann_json::nlohmann_json)
target_precompile_headers(orvex_pch_widgets PRIVATE ${orvex_pch_core_headers} ${orvex_pch_widget_headers})

# orvex_use_pch(<target> [WIDGETS]): WIDGETS for a target that links QtWidgets.
function(orvex_use_pch target)
  cmake_parse_arguments(ARG "WIDGETS" "" "" ${ARGN})
  if(ARG_WIDGETS)
    target_precompile_headers(${target} REUSE_FROM orvex_pch_widgets)
  else()
    target_precompile_headers(${target} REUSE_FROM orvex_pch)
  endif()
endfunction()
