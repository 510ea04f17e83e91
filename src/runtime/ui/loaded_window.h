#pragma once
// A window that the runtime built from its definition. It takes the keys that
// belong to the window before the control with the focus sees them: Esc is a
// close request from any control, Tab and Shift+Tab move the focus among the
// visible tab stops in their definition's order (a grid keeps Tab for itself).
// Enter is left to the controls. The window's destroy event is raised while
// the window and all its controls still exist; once the last loaded window is
// gone, the runtime's message loop is asked to end.

#include <QWidget>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ui/window_definition.h"

class LoadedWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit LoadedWindow(const WindowDefinition& definition);
  ~LoadedWindow() override;

  const WindowDefinition& Definition() const { return definition_; }

  // A control by its English name or its definition name; nullptr when none.
  QObject* Control(std::string_view name) const;
  template <class T>
  T* ControlAs(std::string_view name) const {
    return qobject_cast<T*>(Control(name));
  }

  // Used by the loader while it builds the window.
  void AddControl(const ControlDefinition& definition, QObject* control);
  void RaiseCreated();

  // Places the window's frame in the middle of the primary screen.
  void CentreOnPrimaryScreen();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool Owns(QObject* object) const;
  void RecentreOnceTheFrameIsKnown();
  void MoveFocus(bool forward);
  void GuardAgainstMaximising();
  void OnWindowStateRequested(Qt::WindowState state);

  const WindowDefinition& definition_;
  std::vector<std::pair<const ControlDefinition*, QObject*>> controls_;
  std::vector<std::pair<int, QWidget*>> tabStops_;  // by tab order
  QSize centredFrame_;
  bool recentred_ = false;
  bool maximiseGuarded_ = false;
  bool sizeLetThrough_ = false;  // the fixed size is lifted until the window is normal again
  bool unmaximiseOncePainted_ = false;
};

// The loaded window of that identity, or nullptr when there is none.
LoadedWindow* FindLoadedWindow(std::string_view identity);
int LoadedWindowCount();
