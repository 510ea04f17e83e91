#pragma once
// The built-in definition of a program's windows, from which the runtime
// builds them: for each window its own settings and event bindings, and for
// each control its definition name, its English name, its kind (given by the
// kind of its settings), its parent, place, visibility, tab stop, caption,
// settings and event bindings. The program writes it as a table; nothing of it
// is read at run time.

#include <QRect>
#include <QSize>
#include <string>
#include <variant>
#include <vector>

#include "runtime/core/text.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/hyper_linker.h"
#include "runtime/ui/label.h"
#include "runtime/ui/shape_box.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/super_btn.h"

class LoadedWindow;

// The embedded browser's own settings (the component is HtmlViewer).
struct HtmlViewerSettings {
  int textSize = 2;  // 0..4, 2 the middle one
  bool offline = false;
  bool silent = false;
};

// The balloon (Q_tip) keeps its looks to itself; it has no place in the layout.
struct Q_tipSettings {};

using ControlSettings =
    std::variant<ShapeBoxSettings, LabelSettings, EditBoxSettings, SuperBtnSettings, HyperLinkerSettings,
                 EGridSettings, StatusBarSettings, HtmlViewerSettings, Q_tipSettings>;

// The handlers bound to a control's events; an unbound event stays empty.
struct ControlEvents {
  void (*keyDown)(int keyCode, int flags) = nullptr;          // EditBox
  void (*clicked)() = nullptr;                                // SuperBtn
  void (*leftButtonDown)(int x, int y, int flags) = nullptr;  // EGrid
  void (*link)(const Text& linkText) = nullptr;               // Q_tip
};

struct ControlDefinition {
  std::string definitionName;  // as the definition names it, e.g. "编辑框1" (UTF-8)
  std::string name;            // the English name, the widget's object name
  std::string parent;          // a control's definition name, or the window's identity
  QRect place;                 // in the parent's client area; unused when docked or placeless
  bool visible = true;
  bool tabStop = false;
  int tabOrder = 0;  // tab stops take the focus in this order
  Text caption;
  ControlSettings settings;
  ControlEvents events;
};

struct WindowDefinition {
  std::string identity;  // e.g. "MainWindow"
  Text title;
  QSize clientSize;  // without the docked status bar, which comes below it
  bool visible = true;
  bool minimiseButton = true;
  bool maximiseButton = false;
  bool escCloses = true;  // Esc is a close request from whichever control has the focus
  std::vector<ControlDefinition> controls;

  void (*created)() = nullptr;     // every control exists; the window is not shown yet
  void (*destroying)() = nullptr;  // the window and its controls still exist

  // The program's own references to the controls: bound once they exist,
  // before the created event, and released after the destroy event.
  void (*bindControls)(LoadedWindow& window) = nullptr;
  void (*releaseControls)() = nullptr;
};

using WindowDefinitions = std::vector<WindowDefinition>;

// Whether a definition can be built from: unique names, parents that are
// containers defined before their children, known windows. Empty when it is
// sound; otherwise what is wrong with it.
std::string CheckWindowDefinitions(const WindowDefinitions& definitions);
