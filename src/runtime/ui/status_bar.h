#pragma once
// StatusBar: docked along the bottom of its window, across its full width,
// at the standard height. Its panes have fixed widths, no border and no icon;
// nothing but SetPaneText changes what they show. No size grip.

#include <QWidget>
#include <vector>

#include "runtime/core/text.h"

struct StatusBarPane {
  int width = 0;
  Text text;
};

struct StatusBarSettings {
  std::vector<StatusBarPane> panes;
};

class StatusBar final : public QWidget {
  Q_OBJECT
 public:
  StatusBar(QWidget* parent, const StatusBarSettings& settings);

  // A pane outside the bar is left alone; it reads as the empty text. A new
  // text is announced to assistive technology.
  void SetPaneText(int pane, const Text& text);
  Text PaneText(int pane) const;
  int PaneCount() const { return static_cast<int>(panes_.size()); }
  // The pane's rectangle in the bar; empty outside the bar.
  QRect PaneRect(int pane) const;

  // The bar's standard height for its font.
  int StandardHeight() const;

  // Puts the bar along the bottom of its parent's client area.
  void Dock();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<StatusBarPane> panes_;
};
