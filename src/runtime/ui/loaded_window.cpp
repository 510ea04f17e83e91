#include "runtime/ui/loaded_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "runtime/ui/application.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/platform_choice.h"
#include "runtime/ui/qt_text.h"

namespace {

std::vector<LoadedWindow*>& Loaded() {
  static std::vector<LoadedWindow*> windows;
  return windows;
}

Qt::WindowFlags FlagsFor(const WindowDefinition& definition) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (definition.minimiseButton) flags |= Qt::WindowMinimizeButtonHint;
  if (definition.maximiseButton) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

}  // namespace

LoadedWindow::LoadedWindow(const WindowDefinition& definition)
    : QWidget(nullptr, FlagsFor(definition)), definition_(definition) {
  setObjectName(QString::fromStdString(definition.identity));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQString(definition.title));
  qApp->installEventFilter(this);
  Loaded().push_back(this);
}

LoadedWindow::~LoadedWindow() {
  qApp->removeEventFilter(this);
  if (definition_.destroying) definition_.destroying();
  if (definition_.releaseControls) definition_.releaseControls();
  std::vector<LoadedWindow*>& loaded = Loaded();
  loaded.erase(std::remove(loaded.begin(), loaded.end(), this), loaded.end());
  // The controls go with the window after this; the loop ends once control
  // is back in it.
  if (loaded.empty()) PostQuitRequest(0);
}

QObject* LoadedWindow::Control(std::string_view name) const {
  for (const auto& [definition, control] : controls_) {
    if (definition->name == name || definition->definitionName == name) return control;
  }
  return nullptr;
}

void LoadedWindow::AddControl(const ControlDefinition& definition, QObject* control) {
  controls_.emplace_back(&definition, control);
  auto* widget = qobject_cast<QWidget*>(control);
  if (widget && definition.tabStop) {
    auto at = std::upper_bound(tabStops_.begin(), tabStops_.end(), definition.tabOrder,
                               [](int order, const auto& stop) { return order < stop.first; });
    tabStops_.emplace(at, definition.tabOrder, widget);
  }
}

void LoadedWindow::RaiseCreated() {
  if (definition_.bindControls) definition_.bindControls(*this);
  if (definition_.created) definition_.created();
}

void LoadedWindow::CentreOnPrimaryScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  centredFrame_ = frameGeometry().size();
  move(area.x() + (area.width() - centredFrame_.width()) / 2,
       area.y() + (area.height() - centredFrame_.height()) / 2);
}

void LoadedWindow::RecentreOnceTheFrameIsKnown() {
  // The desktop tells the size of the frame only once the window is on the
  // screen, at once or a little later; the frame is centred again, once.
  if (!recentred_ && frameGeometry().size() != centredFrame_) {
    recentred_ = true;
    CentreOnPrimaryScreen();
  }
}

void LoadedWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RecentreOnceTheFrameIsKnown();
  GuardAgainstMaximising();
}

// Natively on Wayland the window's title bar is drawn by Qt itself, always
// with a maximise button, and the compositor grants the request whatever
// size limits the window has. A window that then keeps its fixed size breaks
// the protocol, and the compositor ends the program. So a window that has no
// maximise button lets the compositor's size through when it is asked to
// maximise, is drawn once at that size (the compositor takes no other answer),
// and then asks to be shown normally again; its fixed size comes back with
// the normal state.
void LoadedWindow::GuardAgainstMaximising() {
  if (maximiseGuarded_ || definition_.maximiseButton || !OnNativeWayland() || !windowHandle()) return;
  maximiseGuarded_ = true;
  // Emitted at once when the title bar asks, before the compositor answers.
  connect(windowHandle(), &QWindow::windowStateChanged, this, &LoadedWindow::OnWindowStateRequested);
}

void LoadedWindow::OnWindowStateRequested(Qt::WindowState state) {
  if (state != Qt::WindowMaximized || sizeLetThrough_) return;
  sizeLetThrough_ = true;
  windowHandle()->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void LoadedWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Maximised by the compositor, not by a request of the program's own.
  if (event->type() == QEvent::WindowStateChange && maximiseGuarded_ && event->spontaneous() &&
      (windowState() & Qt::WindowMaximized)) {
    sizeLetThrough_ = true;
    unmaximiseOncePainted_ = true;
  }
}

bool LoadedWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Paint && unmaximiseOncePainted_) {
    unmaximiseOncePainted_ = false;
    // After the painted frame has gone to the compositor.
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
  } else if (event->type() == QEvent::Resize && sizeLetThrough_ && !(windowState() & Qt::WindowMaximized) &&
             size() == maximumSize()) {
    // Normal again, at the fixed size: the compositor may hold the window to it again.
    sizeLetThrough_ = false;
    windowHandle()->setMaximumSize(maximumSize());
  }
  return handled;
}

void LoadedWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible()) RecentreOnceTheFrameIsKnown();
}

bool LoadedWindow::Owns(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  return widget && widget->window() == this;
}

bool LoadedWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !Owns(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (key->key() == Qt::Key_Escape && definition_.escCloses) {
    close();
    return true;
  }
  if (key->key() == Qt::Key_Backtab && plain) {
    MoveFocus(false);
    return true;
  }
  if (key->key() == Qt::Key_Tab && plain && !(key->modifiers() & Qt::ShiftModifier)) {
    if (qobject_cast<EGrid*>(QApplication::focusWidget())) return false;  // the grid keeps Tab
    MoveFocus(true);
    return true;
  }
  return false;
}

void LoadedWindow::MoveFocus(bool forward) {
  const int count = static_cast<int>(tabStops_.size());
  if (count == 0) return;
  QWidget* focus = QApplication::focusWidget();
  int at = -1;
  for (int i = 0; i < count; ++i) {
    QWidget* stop = tabStops_[i].second;
    if (focus && (focus == stop || stop->isAncestorOf(focus))) at = i;
  }
  for (int step = 1; step <= count; ++step) {
    const int i = at < 0 ? (forward ? step - 1 : count - step)
                         : ((at + (forward ? step : -step)) % count + count) % count;
    QWidget* stop = tabStops_[i].second;
    if (stop->isVisible() && stop->isEnabled() && stop->focusPolicy() != Qt::NoFocus) {
      stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

LoadedWindow* FindLoadedWindow(std::string_view identity) {
  for (LoadedWindow* window : Loaded()) {
    if (window->Definition().identity == identity) return window;
  }
  return nullptr;
}

int LoadedWindowCount() { return static_cast<int>(Loaded().size()); }
