/*
 * Draws a row of fixed-width text panes and keeps the bar at its parent's lower edge. Pane
 * positions are not stored: PaneRect adds up the widths each time, and painting, partial updates
 * and the size hint all go through it. Dock must be called again whenever the parent's size
 * changes, since nothing here watches for that.
 */
#include "runtime/ui/status_bar.h"

#include <QPainter>
#include <algorithm>

#include "runtime/ui/accessible_controls.h"
#include "runtime/ui/qt_text.h"

namespace {

// Room between a pane's left edge and its text.
constexpr int kTextMargin = 2;

}  // namespace

StatusBar::StatusBar(QWidget* parent, const StatusBarSettings& settings)
    : QWidget(parent), panes_(settings.panes) {
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(StandardHeight());
  InstallAccessibleControls();
}

void StatusBar::SetPaneText(int pane, const Text& text) {
  // An unchanged text returns here too, so it causes neither a repaint nor an announcement.
  if (pane < 0 || pane >= PaneCount() || panes_[pane].text == text) return;
  panes_[pane].text = text;
  update(PaneRect(pane));
  AnnounceStatusPaneText(this, pane);
}

Text StatusBar::PaneText(int pane) const {
  if (pane < 0 || pane >= PaneCount()) return Text();
  return panes_[pane].text;
}

QRect StatusBar::PaneRect(int pane) const {
  if (pane < 0 || pane >= PaneCount()) return QRect();
  // With widths 100 and 50, pane 1 starts at x = 100 and its last pixel is 149.
  int left = 0;
  for (int i = 0; i < pane; ++i) left += panes_[i].width;
  return QRect(left, 0, panes_[pane].width, height());
}

// The font's height plus 8, but at least 22: a font height of 12 gives 22, one of 16 gives 24.
int StatusBar::StandardHeight() const { return std::max(22, fontMetrics().height() + 8); }

void StatusBar::Dock() {
  QWidget* owner = parentWidget();
  if (!owner) return;
  setGeometry(0, owner->height() - height(), owner->width(), height());
}

// Without panes PaneRect(-1) is a null rectangle whose right() is -1, so the width comes out as 0.
QSize StatusBar::sizeHint() const { return QSize(PaneRect(PaneCount() - 1).right() + 1, StandardHeight()); }

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  painter.setPen(palette().color(QPalette::WindowText));
  for (int pane = 0; pane < PaneCount(); ++pane) {
    const QRect box = PaneRect(pane).adjusted(kTextMargin, 0, 0, 0);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ToQString(panes_[pane].text));
  }
}
