#include "runtime/ui/egrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>

#include "runtime/ui/egrid_model.h"
#include "runtime/ui/modifier_flags.h"

namespace {

// The grid draws its lines in a colour of its own, whatever the style's.
class GridLineStyle final : public QProxyStyle {
 public:
  GridLineStyle(QStyle* base, QColor lines) : QProxyStyle(base), lines_(lines) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_Table_GridLineColor) return static_cast<int>(lines_.rgba());
    return QProxyStyle::styleHint(hint, option, widget, data);
  }

 private:
  QColor lines_;
};

// The current cell gets no focus frame: a selected row shows only its colours.
class CellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
  }
};

}  // namespace

EGrid::EGrid(QWidget* parent, const EGridSettings& settings)
    : QTableView(parent),
      model_(new EGridModel(this, settings.columns, settings.rows, settings.text, settings.background)) {
  auto* style = new GridLineStyle(QStyleFactory::create(QApplication::style()->name()), settings.gridLines);
  style->setParent(this);
  setStyle(style);
  setItemDelegate(new CellDelegate(this));
  setModel(model_);

  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);
  setShowGrid(true);
  setGridStyle(Qt::SolidLine);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setSortingEnabled(false);
  setDragEnabled(false);
  setContextMenuPolicy(Qt::NoContextMenu);

  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    header->hide();
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
  }
  verticalHeader()->setDefaultSectionSize(settings.rowHeight);
  for (int column = 0; column < static_cast<int>(settings.columnWidths.size()); ++column) {
    setColumnWidth(column, settings.columnWidths[column]);
  }

  QPalette colours = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Base, settings.background);
    colours.setColor(group, QPalette::Text, settings.text);
    colours.setColor(group, QPalette::Highlight, settings.selectionBackground);
    colours.setColor(group, QPalette::HighlightedText, settings.selectionText);
  }
  setPalette(colours);
}

int EGrid::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

int EGrid::RowCount() const { return model_->Rows(); }

void EGrid::InsertRow(const Text& column0) { model_->AppendRow(column0); }

void EGrid::SetRowCount(int n) {
  if (n < 1) return;
  if (CurrentRow() >= n) ClearCurrent();
  model_->Resize(n);
}

void EGrid::RemoveRowsFrom(int first) {
  if (first < 1 || first >= model_->Rows()) return;
  if (CurrentRow() >= first) ClearCurrent();
  model_->Resize(first);
}

void EGrid::SetCellData(int row, int column, int /*kind*/, const Text& text) {
  model_->SetCell(row, column, text);
}

Text EGrid::CellData(int row, int column) const { return model_->Cell(row, column); }

void EGrid::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= model_->Columns() || width < 0) return;
  setColumnWidth(column, width);
}

void EGrid::SetAlternateRowColours(int byRows, QColor odd, QColor even) {
  model_->SetAlternateColours(byRows, odd, even);
}

QColor EGrid::CellBackground(int row, int column) const { return model_->Background(row, column); }

void EGrid::ClearCurrent() {
  // Qt would move the current cell to a neighbour of the rows that go; this
  // grid has none then.
  selectionModel()->clear();
}

bool EGrid::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
      key->accept();  // kept: the keyboard leaves the grid only by Shift+Tab
      return true;
    }
  }
  return QTableView::event(event);
}

bool EGrid::viewportEvent(QEvent* event) {
  // Only a real press comes here as a press: the second press of a double
  // click arrives as a double click.
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && onLeftButtonDown) {
      const QPoint at = mouse->position().toPoint();
      onLeftButtonDown(at.x(), at.y(), ModifierFlags(mouse->modifiers()));
    }
  }
  return QTableView::viewportEvent(event);
}

void EGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QTableView::mousePressEvent(event);
  } else {
    event->accept();  // a right click makes its cell current on the release
  }
}

void EGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (cell.isValid()) setCurrentIndex(cell);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    QTableView::mouseReleaseEvent(event);
  } else {
    event->accept();
  }
}

void EGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QTableView::mouseDoubleClickEvent(event);
  } else {
    event->accept();
  }
}

QModelIndex EGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // With no current cell, Qt would pick the first cell (on focus, on a key);
  // this grid waits until the user makes one.
  if (!currentIndex().isValid()) return QModelIndex();
  return QTableView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags EGrid::selectionCommand(const QModelIndex& index,
                                                            const QEvent* event) const {
  // The selected row is always the current row, so the user sees which hit
  // the next press fetches. Qt's single selection would unselect it on a
  // press on no cell, a Ctrl+press or Ctrl+Space while the row stays current.
  if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease)) {
    return QItemSelectionModel::NoUpdate;
  }
  return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void EGrid::keyboardSearch(const QString&) {}  // typing moves nothing
