# One precompiled header for the whole project: the Qt, nlohmann-json and
# standard headers that most files include. The target orvex_pch builds it
# once; every library, test and tool reuses it through orvex_use_pch().
# All of them share orvex_build_settings, so the options match. The Qt and
# json headers come in by their folders alone: linking the Qt targets would
# define QT_NETWORK_LIB, QT_WIDGETS_LIB and the like, and GCC refuses a header
# made with a macro that its user lacks.
add_library(orvex_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
set_target_properties(orvex_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(orvex_pch PRIVATE orvex_build_settings)
foreach(module IN ITEMS Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent Qt6::Widgets nlohmann_json::nlohmann_json)
  target_include_directories(orvex_pch SYSTEM PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_precompile_headers(orvex_pch PRIVATE
  <algorithm> <functional> <memory> <optional> <utility> <vector>
  <nlohmann/json.hpp>
  <QByteArray> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QHash> <QList> <QMutex> <QObject> <QPointer> <QProcess>
  <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QTimer> <QUrl>
  <QNetworkAccessManager> <QNetworkReply> <QImage>
  <QApplication> <QCheckBox> <QComboBox> <QGroupBox> <QHBoxLayout> <QLabel>
  <QLineEdit> <QMainWindow> <QMessageBox> <QPlainTextEdit> <QProgressBar>
  <QPushButton> <QRadioButton> <QTabWidget> <QVBoxLayout> <QWidget>)

function(orvex_use_pch target)
  target_precompile_headers(${target} REUSE_FROM orvex_pch)
endfunction()
