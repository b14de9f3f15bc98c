# Precompiled Qt headers for the screens' libraries and the window program: parsing Qt was most
# of the compile time of a screen file (~80%). The header is precompiled once, in the first such
# target, and the others reuse it (REUSE_FROM): with -g and the sanitizers it is ~250 MB. These
# targets share the flags that matter to a precompiled header (-fPIC with Qt, the sanitizers); GCC
# warns (-Winvalid-pch) and parses the headers itself when one does not fit. Only system headers
# go in, so touching a project header rebuilds no more than before. The Qt-free libraries and the
# tests gain nothing measurable from one: their time goes to generating code, not parsing.
option(COBBLEMERE_PCH "Precompile the Qt headers for the screens' libraries" ON)
if(COBBLEMERE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The compiler cache preprocesses a file to hash it: this names the precompiled header there
  # instead of expanding it.
  add_compile_options(-fpch-preprocess)
endif()
if(COBBLEMERE_PCH)
  # The Avahi flags (-D_REENTRANT) reach the screens that link the server: a precompiled header is
  # used only with the macros it was made with, so every file gets it (no effect with glibc).
  add_compile_definitions(_REENTRANT)
endif()

set(CM_PCH_ui
  <algorithm> <filesystem> <functional> <memory> <optional> <string> <vector>
  <QApplication> <QCheckBox> <QComboBox> <QEvent> <QFont> <QFontMetricsF> <QGuiApplication>
  <QHBoxLayout> <QIcon> <QKeyEvent> <QLabel> <QLineEdit> <QList> <QMenu> <QMimeData>
  <QMouseEvent> <QPainter> <QPainterPath> <QPixmap> <QPlainTextEdit> <QPointer> <QPushButton>
  <QScrollBar> <QStyle> <QTimer> <QToolButton> <QTreeWidget> <QUrl> <QVBoxLayout> <QWidget>)

# Gives `target` the precompiled headers of `kind` (ui).
function(cm_precompile_headers target kind)
  if(NOT COBBLEMERE_PCH)
    return()
  endif()
  get_property(host GLOBAL PROPERTY CM_PCH_HOST_${kind})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    set_property(GLOBAL PROPERTY CM_PCH_HOST_${kind} ${target})
    target_precompile_headers(${target} PRIVATE ${CM_PCH_${kind}})
  endif()
endfunction()
