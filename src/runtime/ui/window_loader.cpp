/*
 * Builds a live window from its definition. LoadStartWindow looks the definition up, creates the
 * controls in table order through CreateControl, and registers each with the window. Size, docking
 * and visibility follow once all controls exist; the created event comes next and the showing of
 * the window last. The order matters, because each step relies on what the earlier ones have set
 * up.
 */
#include "runtime/ui/window_loader.h"

#include <QPointer>
#include <map>
#include <string>

#include "runtime/ui/application.h"
#include "runtime/ui/fatal_error.h"
#include "runtime/ui/html_viewer.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/q_tip.h"

namespace {

// Merges several lambdas into one callable whose overloads std::visit picks from by the type of
// the settings.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Deduces the base types from the lambdas passed in braces, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Creates one control in its parent, with its settings and event bindings.
QObject* CreateControl(const ControlDefinition& definition, QWidget* parent) {
  const ControlEvents& events = definition.events;
  // The variant's alternative alone decides the kind of control. There is no catch-all lambda, so
  // an alternative added to ControlSettings fails to compile until it is handled here. Each lambda
  // names QObject* as its result, since std::visit needs one common return type.
  return std::visit(
      Overloaded{
          [&](const ShapeBoxSettings& s) -> QObject* { return new ShapeBox(parent, s); },
          [&](const LabelSettings& s) -> QObject* { return new Label(parent, s, definition.caption); },
          [&](const EditBoxSettings& s) -> QObject* {
            auto* box = new EditBox(parent, s);
            if (events.keyDown) box->onKeyDown = events.keyDown;
            return box;
          },
          [&](const SuperBtnSettings& s) -> QObject* {
            auto* button = new SuperBtn(parent, s, definition.caption);
            if (events.clicked) button->onClicked = events.clicked;
            return button;
          },
          [&](const HyperLinkerSettings& s) -> QObject* {
            return new HyperLinker(parent, s, definition.caption);
          },
          [&](const EGridSettings& s) -> QObject* {
            auto* grid = new EGrid(parent, s);
            if (events.leftButtonDown) grid->onLeftButtonDown = events.leftButtonDown;
            return grid;
          },
          [&](const StatusBarSettings& s) -> QObject* { return new StatusBar(parent, s); },
          [&](const HtmlViewerSettings& s) -> QObject* {
            auto* viewer = new HtmlViewer(parent);
            viewer->SetTextSize(s.textSize);
            viewer->SetOffline(s.offline);
            viewer->SetSilent(s.silent);
            return viewer;
          },
          [&](const Q_tipSettings&) -> QObject* {
            auto* tip = new Q_tip(parent);
            tip->setParent(parent);  // goes with its owner
            if (events.link) tip->onLink = events.link;
            return tip;
          },
      },
      definition.settings);
}

const WindowDefinition* FindDefinition(std::string_view identity) {
  for (const WindowDefinition& definition : ReadWindowDefinitions()) {
    if (definition.identity == identity) return &definition;
  }
  return nullptr;
}

}  // namespace

LoadedWindow* LoadStartWindow(std::string_view identity) {
  const WindowDefinition* definition = FindDefinition(identity);
  // The code below dereferences the definition without another test and relies on this call not
  // returning.
  if (!definition) FatalRuntimeError(StartWindowErrorText());

  auto* window = new LoadedWindow(*definition);
  // Maps definition names to widgets, starting with the window under its own identity, so
  // top-level controls find their parent in the same way as nested ones.
  std::map<std::string, QWidget*, std::less<>> parents{{definition->identity, window}};
  StatusBar* dockedBar = nullptr;
  for (const ControlDefinition& control : definition->controls) {
    // at() throws for an unknown name, so a parent has to stand before its children in the table,
    // as CheckWindowDefinitions demands.
    QWidget* parent = parents.at(control.parent);
    QObject* object = CreateControl(control, parent);
    object->setObjectName(QString::fromStdString(control.name));
    object->setProperty("definitionName", QString::fromStdString(control.definitionName));
    // Only widgets get a place, a focus policy and an entry as possible parent; other objects are
    // just named and added to the window.
    if (auto* widget = qobject_cast<QWidget*>(object)) {
      if (auto* bar = qobject_cast<StatusBar*>(widget)) {
        dockedBar = bar;
      } else {
        widget->setGeometry(control.place);
      }
      // Without a tab stop the control leaves the Tab order but still takes the focus by a click.
      // One that refuses focus altogether, such as a SuperBtn's neighbour ShapeBox, is left as it
      // is.
      if (!control.tabStop && widget->focusPolicy() != Qt::NoFocus) {
        widget->setFocusPolicy(Qt::ClickFocus);
      }
      parents.emplace(control.definitionName, widget);
    }
    window->AddControl(control, object);
  }

  // The bar's height is added below the client area: 400 plus a bar of 22 gives 422. This must
  // come before Dock, which reads the window's height to place the bar.
  window->setFixedSize(definition->clientSize.width(),
                       definition->clientSize.height() + (dockedBar ? dockedBar->height() : 0));
  if (dockedBar) dockedBar->Dock();
  window->CentreOnPrimaryScreen();

  // Visible controls are shown, the others stay hidden.
  for (const ControlDefinition& control : definition->controls) {
    // The window itself is still hidden, so a control made visible here appears on the screen only
    // together with it.
    if (auto* widget = window->ControlAs<QWidget>(control.name)) widget->setVisible(control.visible);
  }

  // The created handler may delete the window. The QPointer then turns null, whereas the raw
  // pointer would dangle, so it is tested before the window is touched again.
  QPointer<LoadedWindow> alive(window);
  window->RaiseCreated();
  if (!alive) return nullptr;
  if (definition->visible) {
    window->show();
    window->activateWindow();
  }
  return window;
}
