#pragma once
// The cells behind an EGrid: rows of GBK texts, appended in O(1) amortised,
// and the grid's colours. The background of a cell follows its row number (or
// column number) whenever alternate colours are set, so every row that is
// inserted later takes the colour of its place at once. A cell keeps its text
// whole, however long; what it shows and hands on to Qt is its beginning.

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "runtime/core/text.h"

class EGridModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  EGridModel(QObject* parent, int columns, int rows, QColor text, QColor background);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  void AppendRow(const Text& column0);
  void Resize(int rows);  // grows with empty rows or drops the rows from `rows` on
  bool SetCell(int row, int column, const Text& text);
  Text Cell(int row, int column) const;  // the whole text, as set
  // byRows 1: by row number; any other value: by column number.
  void SetAlternateColours(int byRows, QColor odd, QColor even);
  QColor Background(int row, int column) const;

 private:
  bool Inside(int row, int column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < columns_;
  }

  int columns_;
  int rows_;
  std::vector<Text> cells_;  // row by row, columns_ texts each
  QColor text_;
  QColor background_;
  bool alternate_ = false;
  bool byRows_ = true;
  QColor odd_;
  QColor even_;
};
