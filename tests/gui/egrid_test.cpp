// The result grid as the user meets it: row colours by row number, the
// selection colour, the current row (none until the user makes one), the
// left-press event that comes before the grid moves its current row, and the
// right click that makes its cell current on the release.
#include "runtime/ui/egrid.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "gui/support/wait.h"
#include "runtime/ui/application.h"
#include "runtime/ui/modifier_flags.h"
#include "runtime/ui/qt_text.h"

namespace {

// Drives a shown EGrid with mouse and key events and compares what it reports (current row,
// selection model, cell data) with what it paints, read from a grab of its viewport. The fixture
// starts each test with one row, "hint", so rows added by AddRows begin at number 1 and the last
// row's number equals the count added. Its press handler stores the current row as it stood during
// the call, which lets tests check the order of event and move. The modifier flags test at the end
// needs no widget.
const QColor kOdd(232, 253, 255);
const QColor kEven(193, 255, 234);
const QColor kSelected(236, 236, 236);

// Two columns of 200 pixels, one row to begin with and rows 18 pixels high; the pixel positions
// and row counts in the tests follow from these numbers.
EGridSettings Settings() {
  return EGridSettings{2,         1,         {200, 200}, 18,       QColor(192, 192, 192),
                       Qt::black, Qt::white, Qt::black,  kSelected};
}

// One call of the grid's left-press handler; currentRowSeen is what CurrentRow() answered inside
// that call, not after it.
struct Press {
  int x, y, flags, currentRowSeen;
};

class EGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeRuntime({});
    host_ = std::make_unique<QWidget>();
    host_->resize(420, 200);
    grid_ = new EGrid(host_.get(), Settings());
    grid_->setGeometry(0, 0, 420, 200);
    grid_->SetAlternateRowColours(1, kOdd, kEven);
    grid_->SetCellData(0, 0, 1, "hint");
    // CurrentRow() is asked inside the handler on purpose: asked after the press, it would give
    // the new row and hide the order.
    grid_->onLeftButtonDown = [this](int x, int y, int flags) {
      presses_.push_back({x, y, flags, grid_->CurrentRow()});
    };
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  }

  void AddRows(int n) {
    // The title takes the row count before the insert, which is the number the new row gets: with
    // "hint" alone in the grid, the first one is "row 1".
    for (int i = 0; i < n; ++i) grid_->InsertRow("row " + std::to_string(grid_->RowCount()));
  }

  // A point in viewport coordinates, as the mouse helpers need; the cell must be in view for a
  // click there to reach it.
  QPoint CellCentre(int row, int column = 0) const {
    return grid_->visualRect(grid_->model()->index(row, column)).center();
  }

  // The colour a row shows at its left end, away from its text.
  QColor RowColour(int row) {
    // grab() renders the widget at once, so the picture holds the present state without waiting
    // for a paint event.
    const QImage shown = grid_->viewport()->grab().toImage();
    const QRect cell = grid_->visualRect(grid_->model()->index(row, 0));
    // The sample lies three pixels inside the cell's right edge at half its height, so a title
    // long enough to reach that far could be read instead of the row's colour.
    return shown.pixelColor(cell.right() - 3, cell.center().y());
  }

  // Whether some pixel of the row's first cell is (nearly) black: its text.
  bool RowHasBlackText(int row) {
    const QImage shown = grid_->viewport()->grab().toImage();
    const QRect cell = grid_->visualRect(grid_->model()->index(row, 0));
    // Looks at the first 60 pixels only, where a title begins; the limit of 60 for each colour
    // channel lets smoothed glyph edges count as black, while the row colours are far brighter.
    for (int x = cell.left(); x < cell.left() + 60; ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        if (QColor c = shown.pixelColor(x, y); c.red() < 60 && c.green() < 60 && c.blue() < 60) return true;
    return false;
  }

  // The rows the selection model holds, and the rows that show the selection colour.
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
  }
  std::vector<int> RowsShownSelected() {
    std::vector<int> rows;
    // Judges by the painted colour alone, so it can disagree with SelectedRows(), and tests
    // compare both. A row outside the viewport has no pixel in the picture and is not counted.
    for (int row = 0; row < grid_->RowCount(); ++row)
      if (RowColour(row) == kSelected) rows.push_back(row);
    return rows;
  }

  void SendMouse(QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    // Follows Qt's convention: the held buttons are those down after the event, so none on a
    // release, and a move names no changed button but still carries the held one, which makes it a
    // drag.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, at, grid_->viewport()->mapToGlobal(at), changed, held, modifiers);
    // Sent to the viewport, since a Qt scroll area takes its mouse input there; sendEvent returns
    // only after the event was handled, so checks can follow directly.
    QApplication::sendEvent(grid_->viewport(), &event);
  }

  std::unique_ptr<QWidget> host_;
  EGrid* grid_ = nullptr;
  std::vector<Press> presses_;
};

TEST_F(EGridTest, EveryRowTakesTheColourOfItsRowNumberAfterEachInsert) {
  AddRows(4);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(RowColour(row), row % 2 ? kOdd : kEven) << "row " << row;
  // Leaves rows 0 and 1; the two inserts then bring the count to 4, and the new rows must take
  // colours by their new numbers.
  grid_->RemoveRowsFrom(2);
  AddRows(2);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(RowColour(row), row % 2 ? kOdd : kEven) << "row " << row;
  for (int row = 0; row < grid_->RowCount(); ++row) EXPECT_EQ(grid_->rowHeight(row), 18);
  // Grid lines between the rows and after the first column; white beyond the cells.
  const QImage shown = grid_->viewport()->grab().toImage();
  const QRect first = grid_->visualRect(grid_->model()->index(0, 0));
  // The cell's rectangle stops short of the grid line, so one pixel past its bottom or right edge
  // is the line itself.
  EXPECT_EQ(shown.pixelColor(first.center().x(), first.bottom() + 1), QColor(192, 192, 192));
  EXPECT_EQ(shown.pixelColor(first.right() + 1, first.center().y()), QColor(192, 192, 192));
  // Row 3 is the last and starts at 54, so the sample at 90 lies 18 pixels below its end at 72.
  EXPECT_EQ(shown.pixelColor(10, grid_->rowViewportPosition(3) + 18 * 2), QColor(Qt::white));
}

TEST_F(EGridTest, SelectedRowShowsTheSelectionColourWithBlackTextThenItsOwnAgain) {
  AddRows(3);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(1));
  EXPECT_EQ(RowColour(1), kSelected);
  EXPECT_TRUE(RowHasBlackText(1));
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(2));
  EXPECT_EQ(RowColour(1), kOdd);
  EXPECT_EQ(RowColour(2), kSelected);
  // Also while the grid does not have the focus.
  host_->setFocus();
  // A view may paint its selection differently without the focus; the grid must keep the same
  // colour.
  grid_->clearFocus();
  EXPECT_EQ(RowColour(2), kSelected);
}

TEST_F(EGridTest, LeftPressIsRaisedBeforeTheGridMovesItsCurrentRow) {
  AddRows(3);
  QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, CellCentre(2));
  QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, CellCentre(2));
  QTest::mousePress(grid_->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                    CellCentre(3));
  QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, CellCentre(3));
  // Four rows of 18 pixels end at 72, so a point just above the viewport's bottom edge hits no
  // cell.
  const QPoint below(30, grid_->viewport()->height() - 5);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::AltModifier, below);

  // An ASSERT, as the lines below index the first three entries.
  ASSERT_EQ(presses_.size(), 3u);
  EXPECT_EQ(presses_[0].currentRowSeen, -1);
  EXPECT_EQ(presses_[0].x, CellCentre(2).x());
  EXPECT_EQ(presses_[0].y, CellCentre(2).y());
  EXPECT_EQ(presses_[1].currentRowSeen, 2);
  // Ctrl counts 1 and Shift 2, together 3; the Alt press below gives 4.
  EXPECT_EQ(presses_[1].flags, 3);
  EXPECT_EQ(presses_[2].currentRowSeen, 3);  // below the rows: raised too
  EXPECT_EQ(presses_[2].flags, 4);
  EXPECT_EQ(presses_[2].y, below.y());
  EXPECT_EQ(grid_->CurrentRow(), 3);  // an empty spot moves nothing
  EXPECT_EQ(SelectedRows(), std::vector<int>{3});
  EXPECT_EQ(RowsShownSelected(), std::vector<int>{3});
}

// Whatever the user does in the grid, the row that shows the selection colour
// is the row the next press fetches.
TEST_F(EGridTest, TheSelectedRowIsAlwaysTheCurrentRow) {
  AddRows(4);
  grid_->SetColumnWidth(1, 0);  // as the window has it: nothing right of the titles
  grid_->setFocus();
  const QPoint belowTheRows(30, grid_->viewport()->height() - 5);
  // With the second column at width 0 the cells end at 200, so x = 220 is beside the row but on no
  // cell.
  auto rightOfTheTitles = [&](int row) { return QPoint(grid_->columnWidth(0) + 20, CellCentre(row).y()); };
  auto click = [&](QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, modifiers, at);
  };
  // The steps run on one grid and build on each other: each starts from the row the previous one
  // left current, so inserting or moving one changes what the later ones must expect. Ctrl+Down,
  // for example, gives 2 because the Shift+press before it went to row 1.
  struct Step {
    const char* what;
    std::function<void()> act;
    int current;
  } steps[] = {
      {"press on row 2", [&] { click(CellCentre(2)); }, 2},
      {"press below the last row", [&] { click(belowTheRows); }, 2},
      {"press right of the titles", [&] { click(rightOfTheTitles(3)); }, 2},
      {"Ctrl+press on the selected row", [&] { click(CellCentre(2), Qt::ControlModifier); }, 2},
      {"Ctrl+Space", [&] { QTest::keyClick(grid_, Qt::Key_Space, Qt::ControlModifier); }, 2},
      {"Space", [&] { QTest::keyClick(grid_, Qt::Key_Space); }, 2},
      {"Ctrl+press on another row", [&] { click(CellCentre(4), Qt::ControlModifier); }, 4},
      {"Shift+press on another row", [&] { click(CellCentre(1), Qt::ShiftModifier); }, 1},
      {"Ctrl+Down", [&] { QTest::keyClick(grid_, Qt::Key_Down, Qt::ControlModifier); }, 2},
      {"Ctrl+drag from row 2 to below the rows",
       [&] {
         SendMouse(QEvent::MouseButtonPress, Qt::LeftButton, CellCentre(2), Qt::ControlModifier);
         SendMouse(QEvent::MouseMove, Qt::LeftButton, CellCentre(3), Qt::ControlModifier);
         // The drag ends on no cell, so the row passed last, 3, stays current.
         SendMouse(QEvent::MouseMove, Qt::LeftButton, belowTheRows, Qt::ControlModifier);
         SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, belowTheRows, Qt::ControlModifier);
       },
       3},
      {"right click below the rows",
       [&] {
         SendMouse(QEvent::MouseButtonPress, Qt::RightButton, belowTheRows);
         SendMouse(QEvent::MouseButtonRelease, Qt::RightButton, belowTheRows);
       },
       3},
      {"double click right of the titles",
       [&] { QTest::mouseDClick(grid_->viewport(), Qt::LeftButton, {}, rightOfTheTitles(1)); }, 3},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(grid_->CurrentRow(), step.current) << step.what;
    EXPECT_EQ(SelectedRows(), std::vector<int>{step.current}) << step.what;
    EXPECT_EQ(RowsShownSelected(), std::vector<int>{step.current}) << step.what;
  }
}

TEST_F(EGridTest, SecondPressOfADoubleClickAndOtherButtonsRaiseNothing) {
  AddRows(2);
  SendMouse(QEvent::MouseButtonPress, Qt::LeftButton, CellCentre(1));
  SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, CellCentre(1));
  // The events are sent one by one so that the second press arrives as a double-click event, and
  // only the first press may be recorded.
  SendMouse(QEvent::MouseButtonDblClick, Qt::LeftButton, CellCentre(1));
  SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, CellCentre(1));
  EXPECT_EQ(presses_.size(), 1u);

  SendMouse(QEvent::MouseButtonPress, Qt::MiddleButton, CellCentre(2));
  SendMouse(QEvent::MouseButtonRelease, Qt::MiddleButton, CellCentre(2));
  EXPECT_EQ(presses_.size(), 1u);
  EXPECT_EQ(grid_->CurrentRow(), 1);
  // A double click edits nothing.
  EXPECT_EQ(grid_->findChild<QLineEdit*>(), nullptr);
}

TEST_F(EGridTest, RightClickMakesItsCellCurrentOnTheRelease) {
  AddRows(3);
  SendMouse(QEvent::MouseButtonPress, Qt::RightButton, CellCentre(2));
  // Nothing may move yet: the press alone leaves the grid without a current row.
  EXPECT_EQ(grid_->CurrentRow(), -1);
  SendMouse(QEvent::MouseButtonRelease, Qt::RightButton, CellCentre(2));
  EXPECT_EQ(grid_->CurrentRow(), 2);
  EXPECT_EQ(RowColour(2), kSelected);
  EXPECT_TRUE(presses_.empty());
}

TEST_F(EGridTest, NoCurrentRowUntilTheUserMakesOneThenKeysMoveIt) {
  AddRows(3);
  // A plain Qt item view gives itself a current index when the focus comes by anything but the
  // mouse, so Tab is the reason that puts this rule to the test.
  grid_->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(guitest::WaitUntil([&] { return grid_->hasFocus(); }));
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_R, Qt::Key_Space}) {
    QTest::keyClick(grid_, key);
    EXPECT_EQ(grid_->CurrentRow(), -1) << "key " << key;
  }
  // Changes made by code, to a cell, a width or the colours, must not create a current row either.
  grid_->SetCellData(1, 1, 1, "link");
  grid_->SetColumnWidth(1, 0);
  grid_->SetAlternateRowColours(1, kOdd, kEven);
  EXPECT_EQ(grid_->CurrentRow(), -1);

  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(1));
  QTest::keyClick(grid_, Qt::Key_Down);
  EXPECT_EQ(grid_->CurrentRow(), 2);
  // Four rows are in the grid, so the end is row 3 and the Up after it returns to 2.
  QTest::keyClick(grid_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid_->CurrentRow(), 3);
  QTest::keyClick(grid_, Qt::Key_Up);
  EXPECT_EQ(grid_->CurrentRow(), 2);
  // Typing a letter searches nothing and moves nothing.
  QTest::keyClick(grid_, Qt::Key_R);
  EXPECT_EQ(grid_->CurrentRow(), 2);
  // Appending rows leaves the current row where it is; losing the focus too.
  AddRows(2);
  host_->setFocus();
  EXPECT_EQ(grid_->CurrentRow(), 2);
}

TEST_F(EGridTest, RowsAndCellsOutsideTheGridAreLeftAlone) {
  AddRows(2);
  // A count below one is ignored, as is removal from row 0: the first row stays in any case.
  grid_->SetRowCount(0);
  grid_->SetRowCount(-3);
  EXPECT_EQ(grid_->RowCount(), 3);
  grid_->RemoveRowsFrom(0);
  EXPECT_EQ(grid_->RowCount(), 3);
  EXPECT_EQ(grid_->CellData(0, 0), "hint");

  // With three rows and two columns, row 3 and column 2 are the first positions outside; writes
  // there are dropped and reads give an empty text.
  grid_->SetCellData(3, 0, 1, "x");
  grid_->SetCellData(0, 2, 1, "x");
  grid_->SetCellData(-1, 0, 1, "x");
  EXPECT_EQ(grid_->CellData(3, 0), "");
  EXPECT_EQ(grid_->CellData(0, -1), "");
  EXPECT_EQ(grid_->CellData(1, 1), "");  // never set

  // Zero is a valid width and hides the column, while a negative width or a column that does not
  // exist changes nothing.
  grid_->SetColumnWidth(1, 0);
  grid_->SetColumnWidth(2, 50);
  grid_->SetColumnWidth(0, -1);
  EXPECT_EQ(grid_->columnWidth(0), 200);
  EXPECT_EQ(grid_->columnWidth(1), 0);

  // Growing through SetRowCount must give new rows the same height and colour rule as InsertRow
  // does: row 4 is even.
  grid_->SetRowCount(5);
  EXPECT_EQ(grid_->RowCount(), 5);
  EXPECT_EQ(grid_->rowHeight(4), 18);
  EXPECT_EQ(RowColour(4), kEven);
}

TEST_F(EGridTest, ACurrentRowThatGoesBecomesMinusOne) {
  AddRows(4);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(2));
  // Removes rows 3 and 4 only, so the current row 2 survives; the next removal takes it away.
  grid_->RemoveRowsFrom(3);
  EXPECT_EQ(grid_->CurrentRow(), 2);
  grid_->RemoveRowsFrom(1);
  // Qt's selection model would pass the current index on to a row that stays; here no other row
  // may become current without the user.
  EXPECT_EQ(grid_->CurrentRow(), -1);
  EXPECT_TRUE(SelectedRows().empty());
  EXPECT_EQ(grid_->RowCount(), 1);
  AddRows(2);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(2));
  // Shrinking to two rows drops row 2, so this way of losing the current row must end at -1 like
  // the removal.
  grid_->SetRowCount(2);
  EXPECT_EQ(grid_->CurrentRow(), -1);
}

TEST_F(EGridTest, TitlesAreKeptAndShownAsPlainText) {
  const Text title = "<b>bold</b> &amp;\r\nsecond line";
  // Markup, an entity and a line break in one title: none may be interpreted, and the break must
  // not make the row higher.
  grid_->InsertRow(title);
  EXPECT_EQ(grid_->CellData(1, 0), title);
  EXPECT_EQ(grid_->model()->index(1, 0).data().toString(), QString::fromLatin1(title.c_str()));
  EXPECT_EQ(grid_->rowHeight(1), 18);
}

// A title of megabytes, as a page that never closes a title gives it: the
// cell keeps it whole, the row shows it as its beginning alone would show,
// and what the view hands on (copying, the accessible name, the column's size
// hint) is that beginning, not megabytes.
TEST_F(EGridTest, AnEndlessTitleIsKeptWholeAndShownByItsBeginning) {
  constexpr size_t kTitleBytes = 5 << 20;
  auto repeated = [](const Text& piece, Text title = {}) {
    while (title.size() < kTitleBytes) title += piece;
    return title;
  };
  struct Case {
    const char* name;
    Text title;
    size_t beginning;  // bytes that end on a whole character and fill the column
  } cases[] = {
      {"one endless line", repeated(Gbk("开关电源电路图")), 420},
      {"after one byte, so a cut may split a character", repeated(Gbk("开关电源电路图"), "x"), 421},
      {"the lines of a page", repeated(Gbk("<tr><td class=\"c\">说明文字</td></tr>\r\n")), 400},
  };
  // Three cases add four rows each to the first one; 13 rows of 18 pixels need 234, more than the
  // usual 200.
  host_->resize(420, 400);
  grid_->setGeometry(0, 0, 420, 400);  // every case's rows in sight
  // Qt keeps ownership of the interface it returns, so the test does not delete it.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid_);
  ASSERT_TRUE(table && table->tableInterface());
  for (const Case& c : cases) {
    // The title two rows above its beginning, both on rows of one colour.
    const int row = grid_->RowCount() + 1;
    grid_->InsertRow("before");
    grid_->InsertRow(c.title);
    grid_->InsertRow("between");
    grid_->InsertRow(c.title.substr(0, c.beginning));
    EXPECT_EQ(grid_->CellData(row, 0), c.title) << c.name;

    // Taken before the click below, because a selected row shows another colour and would spoil
    // the comparison.
    const QImage shown = grid_->viewport()->grab().toImage();
    const QRect whole = grid_->visualRect(grid_->model()->index(row, 0));
    const QRect beginning = grid_->visualRect(grid_->model()->index(row + 2, 0));
    EXPECT_EQ(shown.copy(whole), shown.copy(beginning)) << c.name;

    const QString text = grid_->model()->index(row, 0).data().toString();
    EXPECT_LT(text.size(), 4096) << c.name;
    EXPECT_TRUE(ToQString(c.title).startsWith(text)) << c.name;
    // The model hands out more than the text in the comparison row, so the equal pictures show
    // that the extra characters do not reach the visible part.
    EXPECT_GT(text.size(), ToQString(c.title.substr(0, c.beginning)).size()) << c.name;

    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, whole.center());
    QTest::keyClick(grid_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text) << c.name << ": copying the cell";
    QAccessibleInterface* cell = table->tableInterface()->cellAt(row, 0);
    ASSERT_TRUE(cell) << c.name;
    EXPECT_EQ(cell->text(QAccessible::Name), text) << c.name << ": the accessible name";
    // The bound is 65536 pixels; measuring a title of megabytes in full would go far beyond it.
    EXPECT_LT(grid_->sizeHintForIndex(grid_->model()->index(row, 0)).width(), 1 << 16)
        << c.name << ": the size hint";
  }
}

TEST_F(EGridTest, UserCannotResizeOrEdit) {
  for (QHeaderView* header : {grid_->horizontalHeader(), grid_->verticalHeader()}) {
    EXPECT_TRUE(header->isHidden());
    // Fixed mode keeps the user from dragging a section's border, and with the headers hidden
    // there is no border to take hold of.
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
  }
  EXPECT_EQ(grid_->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(grid_->model()->flags(grid_->model()->index(0, 0)) & Qt::ItemIsEditable);
}

// The flags that the grid's press (and the edit box's key-down) carry.
TEST(ModifierFlags, AreTheSumOfOneForCtrlTwoForShiftFourForAlt) {
  // Each of the three keys has its own bit, so all eight combinations differ, and other modifiers
  // add nothing: Keypad with Ctrl and Alt is 0 + 1 + 4 = 5.
  struct Case {
    Qt::KeyboardModifiers modifiers;
    int flags;
  } cases[] = {
      {Qt::NoModifier, 0},
      {Qt::ControlModifier, 1},
      {Qt::ShiftModifier, 2},
      {Qt::AltModifier, 4},
      {Qt::ControlModifier | Qt::ShiftModifier, 3},
      {Qt::ControlModifier | Qt::AltModifier, 5},
      {Qt::ShiftModifier | Qt::AltModifier, 6},
      {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 7},
      {Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier, 0},
      {Qt::MetaModifier | Qt::ShiftModifier, 2},
      {Qt::KeypadModifier | Qt::ControlModifier | Qt::AltModifier, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ModifierFlags(c.modifiers), c.flags) << c.modifiers.toInt();
}

}  // namespace
