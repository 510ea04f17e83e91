#pragma once
// EGrid: the advanced grid. Whole rows are selected; there is no header, no
// editing and no resizing by the user. The grid has no current row until the
// user makes one: a left press on a cell (after the left-button-down event),
// a drag with the left button, the release of a right click on a cell; the
// navigation keys move it once there is one. Writing cells, appending rows and
// setting widths or colours never move it. The selected row is always the
// current row. A cell keeps its text whole and shows as much of its
// beginning as a row has room for. The grid keeps Tab for itself.

#include <QColor>
#include <QTableView>
#include <functional>
#include <vector>

#include "runtime/core/text.h"

class EGridModel;

struct EGridSettings {
  int columns = 2;
  int rows = 1;
  std::vector<int> columnWidths;  // as defined, column by column
  int rowHeight = 18;
  QColor gridLines;
  QColor text;
  QColor background;  // cells, and the area right of and below them
  QColor selectionText;
  QColor selectionBackground;
};

class EGrid final : public QTableView {
  Q_OBJECT
 public:
  EGrid(QWidget* parent, const EGridSettings& settings);

  // The row of the current cell, -1 when there is none.
  int CurrentRow() const;
  int RowCount() const;
  // Appends a row after the last one, `column0` in its first cell; the current
  // cell stays where it is.
  void InsertRow(const Text& column0);
  // Grows or shrinks the grid to n rows; any n below 1 is refused.
  void SetRowCount(int n);
  // Removes the rows from `first` on; row 0 always stays, so a first below 1
  // is refused. A current row that goes becomes -1.
  void RemoveRowsFrom(int first);
  // kind 1 is text, and so is every other kind: the grid shows text. A cell
  // outside the grid is left alone.
  void SetCellData(int row, int column, int kind, const Text& text);
  // A copy of the cell's text; empty for a cell never set or outside the grid.
  Text CellData(int row, int column) const;
  // Any width from 0 up, with no minimum; a column outside the grid is left alone.
  void SetColumnWidth(int column, int width);
  // byRows 1 colours by row number; the setting holds for every row added later.
  void SetAlternateRowColours(int byRows, QColor odd, QColor even);
  // The background a cell shows when it is not selected.
  QColor CellBackground(int row, int column) const;

  // Raised for a press of the left button in the client area, before the grid
  // handles it: x and y in the client area, flags 1 Ctrl, 2 Shift, 4 Alt. Not
  // raised on the scroll bars, nor for the second press of a double click.
  std::function<void(int x, int y, int flags)> onLeftButtonDown;

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void keyboardSearch(const QString& search) override;

 private:
  void ClearCurrent();

  EGridModel* model_;
};
