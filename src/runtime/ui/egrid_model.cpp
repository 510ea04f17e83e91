#include "runtime/ui/egrid_model.h"

#include "runtime/ui/qt_text.h"

namespace {

// A cell shows at most this many characters: far more than a row of the grid
// has room for, so a row looks as it would with its whole text, while a title
// of megabytes (a page that never closes a title gives one) costs no more to
// lay out, paint, measure, copy or read out than a screenful of titles.
constexpr qsizetype kShownCharacters = 1024;

QString ShownText(const Text& text) {
  // A GBK character is one or two bytes and one UTF-16 unit, so twice as many
  // bytes always give enough characters; the last of them, which the cut may
  // have split, goes with the rest.
  constexpr size_t kShownBytes = 2 * kShownCharacters + 2;
  QString shown = ToQString(text.size() > kShownBytes ? text.substr(0, kShownBytes) : text);
  if (shown.size() > kShownCharacters) shown.truncate(kShownCharacters);
  return shown;
}

}  // namespace

EGridModel::EGridModel(QObject* parent, int columns, int rows, QColor text, QColor background)
    : QAbstractTableModel(parent),
      columns_(columns),
      rows_(rows),
      cells_(static_cast<size_t>(columns) * rows),
      text_(text),
      background_(background) {}

int EGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int EGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant EGridModel::data(const QModelIndex& index, int role) const {
  if (!Inside(index.row(), index.column())) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
      return ShownText(cells_[static_cast<size_t>(index.row()) * columns_ + index.column()]);
    case Qt::BackgroundRole:
      return Background(index.row(), index.column());
    case Qt::ForegroundRole:
      return text_;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return QVariant();
  }
}

Qt::ItemFlags EGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // never editable
}

void EGridModel::AppendRow(const Text& column0) {
  beginInsertRows(QModelIndex(), rows_, rows_);
  const size_t first = cells_.size();
  cells_.resize(first + columns_);
  if (columns_ > 0) cells_[first] = column0;
  ++rows_;
  endInsertRows();
}

void EGridModel::Resize(int rows) {
  if (rows < 0 || rows == rows_) return;
  if (rows > rows_) {
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    cells_.resize(static_cast<size_t>(rows) * columns_);
    rows_ = rows;
    endInsertRows();
  } else {
    beginRemoveRows(QModelIndex(), rows, rows_ - 1);
    cells_.resize(static_cast<size_t>(rows) * columns_);
    rows_ = rows;
    endRemoveRows();
  }
}

bool EGridModel::SetCell(int row, int column, const Text& text) {
  if (!Inside(row, column)) return false;
  cells_[static_cast<size_t>(row) * columns_ + column] = text;
  const QModelIndex cell = index(row, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
  return true;
}

Text EGridModel::Cell(int row, int column) const {
  if (!Inside(row, column)) return Text();
  return cells_[static_cast<size_t>(row) * columns_ + column];
}

void EGridModel::SetAlternateColours(int byRows, QColor odd, QColor even) {
  alternate_ = true;
  byRows_ = byRows == 1;
  odd_ = odd;
  even_ = even;
  if (rows_ > 0 && columns_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::BackgroundRole});
  }
}

QColor EGridModel::Background(int row, int column) const {
  if (!alternate_) return background_;
  const int number = byRows_ ? row : column;
  return number % 2 == 1 ? odd_ : even_;
}
