/*
 * Gives Qt's accessibility layer interfaces for controls that paint their own text. Qt hands an
 * object and a class name to the factory, which wraps the control in a QAccessibleWidget subclass.
 * The status bar and the balloon then offer child interfaces made on demand through Parts, which
 * holds their ids in Qt's cache. Text, counts and rectangles are read from the live control at
 * each call, so no copy can go stale. Parts reach their control through a QPointer and answer with
 * empty values once it is gone.
 */
#include "runtime/ui/accessible_controls.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "runtime/ui/hyper_linker.h"
#include "runtime/ui/q_tip_window.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/status_bar.h"

namespace {

// The interfaces of a control's parts that are no widgets of their own (a
// bar's panes, a balloon's links). Each is made when first asked for and
// kept in Qt's cache under its id; they go with the control's interface.
class Parts final {
 public:
  Parts() = default;
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;
  // Registering gave the interfaces to Qt's cache, so they are deleted through it by id and not
  // with delete. Slots still 0 were never asked for.
  ~Parts() {
    for (QAccessible::Id id : ids_) {
      if (id) QAccessible::deleteAccessibleInterface(id);
    }
  }

  // Slots are filled sparsely: asking an empty Parts for index 2 grows the vector to three ids and
  // makes the third alone, leaving 0 and 1 at id 0. Asking again returns the same object, which
  // IndexOf relies on. The upper bound is the caller's to check, since any larger index grows the
  // vector.
  QAccessibleInterface* Get(int index, const std::function<QAccessibleInterface*()>& make) {
    if (index < 0) return nullptr;
    if (std::size_t(index) >= ids_.size()) ids_.resize(std::size_t(index) + 1, 0);
    // The reference is taken after the resize, which may move the ids.
    QAccessible::Id& id = ids_[std::size_t(index)];
    if (!id) id = QAccessible::registerAccessibleInterface(make());
    return QAccessible::accessibleInterface(id);
  }

  // The index of a part made here, or -1.
  int IndexOf(const QAccessibleInterface* part) const {
    // Compares by address and creates nothing: a part not asked for yet cannot be the one passed
    // in.
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == part) return int(i);
    }
    return -1;
  }

 private:
  std::vector<QAccessible::Id> ids_;
};

// A part's rectangle in its control, on the screen.
QRect OnScreen(const QWidget* widget, const QRect& rect) {
  return QRect(widget->mapToGlobal(rect.topLeft()), rect.size());
}

// What every part has in common: no object of its own, no children, its
// parent the control's interface, and no text to set.
class PartAccessible : public QAccessibleInterface {
 public:
  PartAccessible(QWidget* control, int index) : control_(control), index_(index) {}

  // With no QObject behind it, a part cannot be found by an object query, which is why Parts has
  // to register it by hand.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    QAccessibleInterface* owner = parent();
    return owner ? owner->window() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // Asked of Qt each time and not stored. When the control is gone the QPointer is null, the query
  // yields null, and window() passes that on.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::State state() const override {
    QAccessible::State state;
    // A part counts as visible whenever its control is; its own rectangle is not considered.
    state.invisible = !control_ || !control_->isVisible();
    state.readOnly = true;
    return state;
  }

 protected:
  QPointer<QWidget> control_;
  const int index_;
};

// Reads the caption as the name and turns the press action into HyperLinker::Open. Other texts,
// states and actions come from QAccessibleWidget.
class HyperLinkerAccessible final : public QAccessibleWidget {
 public:
  explicit HyperLinkerAccessible(HyperLinker* link) : QAccessibleWidget(link, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    // An accessible name set on the widget wins over the caption, since the base class returns it.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return ToQString(Link()->Caption());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
  }
  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      Link()->Open();
    } else {
      // Actions the base class listed in actionNames, such as setting the focus, must still reach
      // it.
      QAccessibleWidget::doAction(action);
    }
  }

 private:
  HyperLinker* Link() const { return static_cast<HyperLinker*>(widget()); }
};

class StatusPaneAccessible final : public PartAccessible {
 public:
  using PartAccessible::PartAccessible;

  // An interface stays cached even if the bar later has fewer panes, so the index is checked
  // against the current count and not the count when it was made.
  bool isValid() const override { return Bar() && index_ < Bar()->PaneCount(); }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !Bar()) return QString();
    return ToQString(Bar()->PaneText(index_));
  }
  QRect rect() const override { return Bar() ? OnScreen(Bar(), Bar()->PaneRect(index_)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::StaticText; }

 private:
  // The downcast holds because StatusBarAccessible::child creates these parts with its own bar.
  // The result is null after the bar is destroyed, so callers test it first.
  StatusBar* Bar() const { return static_cast<StatusBar*>(control_.data()); }
};

// The bar is read as one status text, its panes' texts in order without the
// blanks around them; each pane can be read on its own as well.
class StatusBarAccessible final : public QAccessibleWidget {
 public:
  explicit StatusBarAccessible(StatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) return QAccessibleWidget::text(t);
    QStringList texts;
    for (int pane = 0; pane < Bar()->PaneCount(); ++pane) {
      // Blank panes are skipped so they leave no double spaces: " Ready ", "" and "3 hits" read as
      // "Ready 3 hits".
      const QString text = ToQString(Bar()->PaneText(pane)).trimmed();
      if (!text.isEmpty()) texts.append(text);
    }
    return texts.join(QLatin1Char(' '));
  }
  int childCount() const override { return Bar()->PaneCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Child index and pane index are the same number; AnnounceStatusPaneText depends on this. The
    // cache is mutable because child() is const yet makes the part on first use.
    return panes_.Get(index, [this, index] { return new StatusPaneAccessible(Bar(), index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return panes_.IndexOf(child); }

 private:
  StatusBar* Bar() const { return static_cast<StatusBar*>(widget()); }

  mutable Parts panes_;
};

// One link in a balloon, pressed through the action interface. Since PartAccessible offers no
// actions, this class adds them itself and exposes them through interface_cast.
class BalloonLinkAccessible final : public PartAccessible, public QAccessibleActionInterface {
 public:
  using PartAccessible::PartAccessible;

  bool isValid() const override { return Content() && index_ < Content()->LinkCount(); }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !Content()) return QString();
    return Content()->LinkWords(index_);
  }
  QRect rect() const override {
    if (!Content()) return QRect();
    // Two steps lead to the screen: the content's origin moves the link into the balloon's
    // coordinates, then OnScreen maps those to global ones. A link at (5, 10) with the origin at
    // (8, 6) lies at (13, 16) in the balloon.
    return OnScreen(Balloon(), Content()->LinkRect(index_).translated(Balloon()->contentOrigin()));
  }
  QAccessible::Role role() const override { return QAccessible::Link; }
  QAccessible::State state() const override {
    QAccessible::State state = PartAccessible::state();
    state.linked = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters because the result travels as void*: the action base sits at another
    // address than the start of the object, and a bare this would be read as the wrong type.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return QStringList(pressAction()); }
  void doAction(const QString& action) override {
    // Checked again at the moment of pressing, because the content may have changed since the
    // reader fetched this link.
    if (action == pressAction() && isValid()) Balloon()->PressLink(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  BalloonWindow* Balloon() const { return static_cast<BalloonWindow*>(control_.data()); }
  // Null both when the balloon is destroyed and when it has no content, so one test covers the two
  // cases.
  const BalloonContent* Content() const { return Balloon() ? Balloon()->content() : nullptr; }
};

// The balloon shows itself as a tool tip does, so a screen reader reads its
// text when it appears; its links are the parts a user can press.
class BalloonAccessible final : public QAccessibleWidget {
 public:
  explicit BalloonAccessible(BalloonWindow* balloon) : QAccessibleWidget(balloon, QAccessible::ToolTip) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) return QAccessibleWidget::text(t);
    return Content() ? Content()->SpokenText() : QString();
  }
  // Without content the count is 0, so child() refuses every index before it reaches the cache.
  int childCount() const override { return Content() ? Content()->LinkCount() : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    return links_.Get(index, [this, index] { return new BalloonLinkAccessible(widget(), index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return links_.IndexOf(child); }

 private:
  const BalloonContent* Content() const { return static_cast<BalloonWindow*>(widget())->content(); }

  mutable Parts links_;
};

// Qt tries an object's class name first and then those of its base classes, so a subclass of these
// controls is served too. The qobject_cast confirms the type before the wrapper is built.
QAccessibleInterface* RuntimeAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("HyperLinker")) {
    if (auto* link = qobject_cast<HyperLinker*>(object)) return new HyperLinkerAccessible(link);
  } else if (className == QLatin1String("StatusBar")) {
    if (auto* bar = qobject_cast<StatusBar*>(object)) return new StatusBarAccessible(bar);
  } else if (className == QLatin1String("BalloonWindow")) {
    if (auto* balloon = qobject_cast<BalloonWindow*>(object)) return new BalloonAccessible(balloon);
  } else if (className == QLatin1String("LoadedWindow") || className == QLatin1String("DownloadWindow")) {
    // Qt names a window by its title already; without this it would be a
    // plain client area.
    if (object->isWidgetType())
      return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  // Null is no error: it tells Qt to go on to other factories and its own interfaces.
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(RuntimeAccessibleFactory);
}

Q_COREAPP_STARTUP_FUNCTION(InstallAccessibleControls)

void AnnounceStatusPaneText(StatusBar* bar, int pane) {
  // The child number makes Qt resolve the event through StatusBarAccessible::child, so it must be
  // the pane's index. The second event carries no child and stands for the bar itself, whose
  // joined name changes with the pane's text.
  QAccessibleEvent paneChanged(bar, QAccessible::NameChanged);
  paneChanged.setChild(pane);
  QAccessible::updateAccessibility(&paneChanged);
  QAccessibleEvent barChanged(bar, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&barChanged);
}
