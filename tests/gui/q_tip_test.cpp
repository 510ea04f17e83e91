// The balloon tip: where it opens, how it looks, what dismisses it, and the
// link event of its download picture.
#include "runtime/ui/q_tip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>
#include <memory>
#include <vector>

#include "runtime/core/text.h"
#include "runtime/ui/q_tip_frame.h"
#include "runtime/ui/q_tip_picture.h"
#include "runtime/ui/q_tip_placement.h"
#include "runtime/ui/q_tip_window.h"
#include "search/balloon_markup.h"

namespace {

// QRect edges are inclusive: right() is 1023 and bottom() is 767, which is why the limits in the
// table fall where they do.
const QRect kScreen(0, 0, 1024, 768);

// One row of the table: the point and body size given to PlaceBalloon, and the placement it must
// return.
struct PlacementCase {
  const char* name;
  // Virtual desktop coordinates, so its left or top may be negative.
  QRect screen;
  QPoint tip;
  QSize body;
  QRect expectedBody;
  bool tailDown;
  // The tip's column counted from the body's left edge, not from the screen's.
  int tipColumn;
  // Which way the tail's base runs from the tip's column: true to the right, false to the left.
  bool baseToRight;
};

// For a tip at (500, 400) the body starts at 500 - 16 = 484 and its last row is 400 - 10 = 390, so
// its top is 390 - 135 = 255. A tip in row 144 would put the top at -1, so the body goes below, at
// 144 + 10 = 154. A tip in column 883 would end the body in column 1024, so it flips: the tip's
// column becomes 157 - 16 = 141 and the left edge 883 - 141 = 742.
TEST(BalloonPlacement, TableOfScreenEdges) {
  const QSize body(158, 136);
  // Above: the body's bottom border row is 10 rows above the tip, the tail's
  // upright side 16 columns from its left edge.
  const PlacementCase cases[] = {
      {"open space: above and to the right", kScreen, {500, 400}, body, {484, 255, 158, 136}, true, 16, true},
      {"room above exactly", kScreen, {500, 145}, body, {484, 0, 158, 136}, true, 16, true},
      {"one row short above: below", kScreen, {500, 144}, body, {484, 154, 158, 136}, false, 16, true},
      {"top edge: below, tail up", kScreen, {500, 1}, body, {484, 11, 158, 136}, false, 16, true},
      {"fits the right edge exactly", kScreen, {882, 400}, body, {866, 255, 158, 136}, true, 16, true},
      {"one past the right edge: to the left",
       kScreen,
       {883, 400},
       body,
       {742, 255, 158, 136},
       true,
       141,
       false},
      {"right edge", kScreen, {1020, 400}, body, {879, 255, 158, 136}, true, 141, false},
      {"top right corner", kScreen, {1020, 3}, body, {879, 13, 158, 136}, false, 141, false},
      {"left edge: held at the edge, tail follows",
       kScreen,
       {5, 400},
       body,
       {0, 255, 158, 136},
       true,
       5,
       true},
      {"left edge at the very first column", kScreen, {0, 400}, body, {0, 255, 158, 136}, true, 0, true},
      {"bottom edge changes nothing", kScreen, {500, 767}, body, {484, 622, 158, 136}, true, 16, true},
      {"monitor left of the main one",
       {-1280, 0, 2304, 1024},
       {-1270, 300},
       body,
       {-1280, 155, 158, 136},
       true,
       10,
       true},
      {"monitor above the main one",
       {0, -768, 1024, 1536},
       {500, -700},
       body,
       {484, -690, 158, 136},
       false,
       16,
       true},
      {"wider than the screen: from the left edge",
       kScreen,
       {500, 400},
       {1100, 136},
       {0, 255, 1100, 136},
       true,
       500,
       false},
      {"wider than the screen, point at the left",
       kScreen,
       {5, 400},
       {1100, 136},
       {0, 255, 1100, 136},
       true,
       5,
       true},
  };
  // The case name goes with each expectation, because the loop runs on after a failure and the
  // values alone would not tell which row failed.
  for (const PlacementCase& c : cases) {
    const BalloonPlacement placement = PlaceBalloon(c.tip, c.body, c.screen);
    EXPECT_EQ(placement.body, c.expectedBody) << c.name;
    EXPECT_EQ(placement.tailDown, c.tailDown) << c.name;
    EXPECT_EQ(placement.tipColumn, c.tipColumn) << c.name;
    // The two oversized bodies pin the base's side: at column 500 it runs left, while at column 5
    // a base of 14 columns to the left would end at -9, outside the body, so it runs right.
    EXPECT_EQ(placement.baseToRight, c.baseToRight) << c.name;
    // The shape is the bounding rectangle of body and tail. The tail adds to the height alone, on
    // whichever side it points.
    EXPECT_EQ(placement.shape.height(), c.body.height() + kTailLength) << c.name;
    EXPECT_TRUE(placement.shape.contains(placement.body)) << c.name;
    // The left edge is checked and not the right one, since a body wider than the screen must run
    // over somewhere and is meant to keep its beginning visible.
    EXPECT_GE(placement.body.left(), c.screen.left()) << c.name;
    // The tail's tip is the point itself.
    const QPoint tip(placement.body.left() + placement.tipColumn,
                     placement.tailDown ? placement.shape.bottom() : placement.shape.top());
    // This ties the parts together: for (500, 400) the column is 484 + 16 = 500, and the shape's
    // rows 255 to 400 end at the tip.
    EXPECT_EQ(tip, c.tip) << c.name;
  }
}

// The pointer moving over a widget. (QTest moves the offscreen cursor, which
// reaches only the first window under it, never the balloon.)
void MoveTo(QWidget* widget, QPoint position) {
  // No button is held, so this is a plain hover. The global position is worked out from the widget
  // so that both positions name the same pixel.
  QMouseEvent move(QEvent::MouseMove, QPointF(position), widget->mapToGlobal(QPointF(position)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so a caller can check the hover state on its next line.
  QApplication::sendEvent(widget, &move);
}

// The alpha test is needed because the shadow is also pure black, with alpha 153. Without it a
// shadow pixel would pass for the border.
bool IsBlack(QRgb pixel) { return qAlpha(pixel) == 255 && qRed(pixel) + qGreen(pixel) + qBlue(pixel) == 0; }

// Pixel positions here are relative to the image, whose origin is the top left of the shape. With
// the tail down the body fills columns 0 to 59 and rows 0 to 39, and the tail rows 40 to 49.
TEST(BalloonFrame, GradientBorderTailAndShadow) {
  const QSize body(60, 40);
  // The tip at x 116 puts the body's left edge at 100, far from the screen's edges, so the tail
  // stands at the regular column 16.
  const BalloonPlacement down = PlaceBalloon({116, 200}, body, kScreen);
  const QImage frame = DrawBalloonFrame(down, true);
  // The shadow needs 5 + 3 = 8 columns on the right and 3 + 3 = 6 rows at the bottom: its offset
  // plus its fade. The 50 is the body's 40 rows plus the tail's 10.
  ASSERT_EQ(frame.size(), QSize(60 + 8, 50 + 6));
  // Square black corners and border, one pixel wide.
  for (QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39)}) {
    EXPECT_TRUE(IsBlack(frame.pixel(corner))) << corner.x() << "," << corner.y();
  }
  EXPECT_FALSE(IsBlack(frame.pixel(1, 1)));
  // Even grey in the upper half, white at the bottom.
  EXPECT_EQ(frame.pixel(30, 1), qRgb(228, 228, 228));
  // Row 19 is the last of the upper 20 rows, so the grey must still be unchanged here.
  EXPECT_EQ(frame.pixel(30, 19), qRgb(228, 228, 228));
  EXPECT_GT(qRed(frame.pixel(30, 30)), 228);
  EXPECT_EQ(frame.pixel(30, 38), qRgb(254, 254, 254));
  // The body's last row is hidden under the black border, so the end of the gradient is asked of
  // the function itself. Row 38, the last one visible, is one step short of it at 254.
  EXPECT_EQ(BalloonGradientAt(39, 40), 255);
  // The tail: open at its base between 16 and 30, its tip 10 rows below the
  // bottom border at column 16, its upright side along column 16.
  EXPECT_FALSE(IsBlack(frame.pixel(20, 39)));
  // Column 30 is where the base ends and the bottom border takes up again: 16 + 14.
  EXPECT_TRUE(IsBlack(frame.pixel(30, 39)));
  EXPECT_TRUE(IsBlack(frame.pixel(16, 49)));
  // Rows 40 to 48 lie between the border in row 39 and the tip in row 49.
  for (int y = 40; y < 49; ++y) EXPECT_TRUE(IsBlack(frame.pixel(16, y))) << y;
  EXPECT_EQ(frame.pixel(17, 40), qRgb(255, 255, 255));
  // The shadow: 60 % black where it is full, fading out 3 pixels beyond the
  // shape moved 5 right and 3 down, nowhere opaque.
  EXPECT_EQ(frame.pixel(61, 20), qRgba(0, 0, 0, 153));
  // Column 67 is the image's last. The full shadow, moved 5 right, ends at column 64, and the fade
  // takes 65 to 67, so a trace must be left here but no more.
  EXPECT_LT(qAlpha(frame.pixel(67, 20)), 20);
  EXPECT_GT(qAlpha(frame.pixel(67, 20)), 0);
  // Left of the tail there is no shadow, since it is moved to the right.
  EXPECT_EQ(qAlpha(frame.pixel(1, 45)), 0);
  // Starting at column 60 leaves out the body and the tail, whose pixels are opaque by design. 153
  // is 60 % of 255.
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 60; x < frame.width(); ++x) ASSERT_LE(qAlpha(frame.pixel(x, y)), 153) << x << "," << y;
  }
  // Without the shadow nothing outside the shape is drawn.
  const QImage plain = DrawBalloonFrame(down, false);
  // The same pixel held full shadow above. The image keeps its size without the shadow, so the
  // position stays valid.
  EXPECT_EQ(qAlpha(plain.pixel(61, 20)), 0);
  EXPECT_EQ(qAlpha(plain.pixel(15, 45)), 0);  // beside the tail
  EXPECT_EQ(qAlpha(plain.pixel(30, 42)), 0);  // beyond its slanted side

  // Tail up and at the right end: the mirror image.
  const BalloonPlacement up = PlaceBalloon({1020, 5}, body, kScreen);
  // The remaining checks read mirrored positions, which mean nothing unless the tail really points
  // up and its base runs left.
  ASSERT_FALSE(up.tailDown);
  ASSERT_FALSE(up.baseToRight);
  const QImage mirrored = DrawBalloonFrame(up, false);
  // The tip's column is 59 - 16 = 43. With the tail up it takes rows 0 to 9 and the body starts in
  // row 10.
  EXPECT_TRUE(IsBlack(mirrored.pixel(43, 0)));  // the tip, 16 from the right edge
  // The base ends 14 columns left of the tip, 43 - 14 = 29, where the top border goes on. Column
  // 35 lies within the opening.
  EXPECT_TRUE(IsBlack(mirrored.pixel(29, 10)));
  EXPECT_FALSE(IsBlack(mirrored.pixel(35, 10)));
  EXPECT_EQ(mirrored.pixel(30, 11), qRgb(228, 228, 228));
}

TEST(DownloadPicture, GreenGlossyButtonAndItsLightLook) {
  const QImage picture = DrawDownloadPicture();
  ASSERT_EQ(picture.size(), QSize(130, 60));
  // Sums the grey values of five columns. Both calls cover 15 rows, so the sums compare like
  // averages.
  auto brightness = [&](int top, int bottom) {
    long sum = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 116; x < 121; ++x) sum += qGray(picture.pixel(x, y));  // right of the caption
    }
    return sum;
  };
  EXPECT_GT(brightness(10, 25), brightness(35, 50));  // glossy upper half, darker lower half
  const QRgb body = picture.pixel(110, 52);
  // The margin of 40 asks for a clearly green pixel without fixing the exact shade.
  EXPECT_GT(qGreen(body), qRed(body) + 40);
  EXPECT_GT(qGreen(body), qBlue(body) + 40);
  const QRgb check = picture.pixel(23, 41);  // on the check mark's stroke
  EXPECT_GT(qGreen(check), 200);
  EXPECT_LT(qBlue(check), 120);
  // Counts bright pixels from column 56 on, right of the check mark. Red and blue are both tested
  // because the green button itself would pass a test of the green channel.
  int white = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 56; x < 130; ++x)
      white += qRed(picture.pixel(x, y)) > 240 && qBlue(picture.pixel(x, y)) > 240;
  }
  EXPECT_GT(white, 40);                       // the two white characters
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);  // rounded corners

  // Three pixels cover scaling, clipping and transparency. Each channel grows by a quarter: 100
  // becomes 125, 150 becomes 187 (187.5 cut off), and 220 would be 275 and stops at 255.
  QImage sample(3, 1, QImage::Format_ARGB32);
  sample.setPixel(0, 0, qRgba(100, 150, 220, 255));
  sample.setPixel(1, 0, qRgba(0, 204, 255, 255));
  sample.setPixel(2, 0, qRgba(0, 0, 0, 0));
  const QImage light = LightenPicture(sample).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(light.pixel(0, 0), qRgba(125, 187, 255, 255));
  // 204 reaches 255 exactly and 0 stays 0, so the lightening multiplies and does not add.
  EXPECT_EQ(light.pixel(1, 0), qRgba(0, 255, 255, 255));
  EXPECT_EQ(qAlpha(light.pixel(2, 0)), 0);
}

// Records what reaches it, to show that a dismissing press still counts.
class Recorder final : public QWidget {
 public:
  // The counters run on for the whole test, so a test with several rounds compares against a
  // running total.
  int presses = 0;
  int doubleClicks = 0;
  int wheels = 0;

 protected:
  // The base handlers are not called, so the events stay accepted and do not travel on to the main
  // window.
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  // QWidget's own version would forward to mousePressEvent. Overriding it keeps double clicks out
  // of the press count.
  void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
  void wheelEvent(QWheelEvent*) override { ++wheels; }
};

// A main window with a line edit that has the focus, a recording area, Esc
// bound to a shortcut, and the balloon.
class BalloonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<QWidget>();
    // The rectangle covers the usual tip (300, 450) and the room above it, so that balloon has the
    // main window beneath it.
    main_->setGeometry(20, 20, 760, 560);
    main_->setAutoFillBackground(true);
    QPalette palette = main_->palette();
    // A colour with three distinct channels, so that the shadow test can tell darkened main window
    // from plain grey or black.
    palette.setColor(QPalette::Window, QColor(200, 100, 50));
    main_->setPalette(palette);
    auto* layout = new QVBoxLayout(main_.get());
    edit_ = new QLineEdit(main_.get());
    // Created without a parent: adding it to the layout, which is already installed on main_,
    // makes main_ its owner.
    recorder_ = new Recorder;
    recorder_->setMinimumHeight(300);
    layout->addWidget(edit_);
    layout->addWidget(recorder_);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), main_.get());
    QObject::connect(escape, &QShortcut::activated, [this] { ++escapes_; });
    // The main window owns the tip, so tip_ is dangling as soon as main_ is reset. The two tests
    // that destroy the owner hold a QPointer instead.
    tip_ = new Q_tip(main_.get());
    // Besides the link, the handler notes whether the balloon is still shown at the moment of the
    // call, which could not be found out afterwards.
    tip_->onLink = [this](const Text& link) {
      links_.push_back(link);
      shownDuringLink_ = tip_->IsShown();
    };
    main_->show();
    main_->activateWindow();
    // Focus and activation are compared with this window later, so the test must not begin before
    // the window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    edit_->setFocus();
    QCoreApplication::processEvents();
  }

  // Looked up afresh on each call, and null if the tip's window is not a BalloonWindow.
  BalloonWindow* Balloon() const { return qobject_cast<BalloonWindow*>(tip_->window()); }

  // The centre of the link's area in the balloon's window, and that area.
  QRect LinkArea(int link) const {
    // Asks LinkAt about each pixel of the content and joins the hits into their bounding
    // rectangle, then moves it from content to window coordinates. This finds the link without
    // repeating the layout's arithmetic.
    const BalloonWindow* balloon = Balloon();
    QRect area;
    for (int y = 0; y < balloon->content()->size().height(); ++y) {
      for (int x = 0; x < balloon->content()->size().width(); ++x) {
        if (balloon->content()->LinkAt({x, y}) == link) area |= QRect(x, y, 1, 1);
      }
    }
    return area.translated(balloon->contentOrigin());
  }

  void PopUpLink(const Text& link = Gbk("http://d.example/电路 图.rar")) {
    // The last argument, false, keeps the balloon open until something dismisses it, so slow runs
    // do not lose it.
    ASSERT_TRUE(tip_->PopUp(300, 450, LinkMarkup(link), -1, false));
    ASSERT_TRUE(tip_->IsShown());
    // Events are aimed at the balloon right after this, so it has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Balloon()));
  }

  std::unique_ptr<QWidget> main_;
  QLineEdit* edit_ = nullptr;
  Recorder* recorder_ = nullptr;
  Q_tip* tip_ = nullptr;
  // Counts how often the Esc shortcut fired, which shows that the key got past the balloon.
  int escapes_ = 0;
  std::vector<Text> links_;
  bool shownDuringLink_ = false;
};

TEST_F(BalloonTest, ToolTipWindowThatTakesNeitherFocusNorActivation) {
  PopUpLink();
  BalloonWindow* balloon = Balloon();
  EXPECT_TRUE(balloon->isWindow());
  EXPECT_EQ(balloon->windowType(), Qt::ToolTip);
  EXPECT_TRUE(balloon->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(balloon->testAttribute(Qt::WA_ShowWithoutActivating));
  // Activation is reported by events, so a window that wrongly took it might show that only after
  // a moment.
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeWindow(), main_.get());
  EXPECT_EQ(QApplication::focusWidget(), edit_);
  EXPECT_FALSE(balloon->isActiveWindow());
  // Moving over it leaves the focus where it was, too.
  MoveTo(balloon, LinkArea(0).center());
  // Hovering a link changes the balloon's look, and that must not pull the focus from the edit
  // either.
  EXPECT_EQ(QApplication::focusWidget(), edit_);
  EXPECT_EQ(QApplication::activeWindow(), main_.get());
}

TEST_F(BalloonTest, OpensWithItsTailTipAtThePoint) {
  PopUpLink();
  BalloonWindow* balloon = Balloon();
  const QPoint tip(300, 450);
  const QImage shown = balloon->grab().toImage();
  // The grab is in window coordinates, so the window's screen position is taken off the tip.
  EXPECT_TRUE(IsBlack(shown.pixel(tip - balloon->geometry().topLeft())));
  EXPECT_EQ(balloon->x(), tip.x() - kTailInset);
  // The window is taller than the shape by the shadow's bottom margin. The further 1 turns a
  // height into the index of the last row.
  EXPECT_EQ(balloon->y() + balloon->height() - kShadowMargins.bottom() - 1, tip.y());  // the tail's last row

  // Near the top of the screen it opens below, the tip on its first row.
  ASSERT_TRUE(tip_->PopUp(300, 4, FailureMarkup(), -1, false));
  // The shadow extends to the right and bottom alone, so with the tail up the tip's row is the
  // window's first row.
  EXPECT_EQ(Balloon()->geometry().topLeft(), QPoint(300 - kTailInset, 4));
  // Near the right edge it stretches to the left.
  const int right = QGuiApplication::primaryScreen()->geometry().right();
  ASSERT_TRUE(tip_->PopUp(right - 2, 300, FailureMarkup(), -1, false));
  // The body's width depends on the laid-out text, so it is taken back from the window's width
  // instead of being written down.
  const int bodyWidth = Balloon()->width() - kShadowMargins.right();
  // The mirrored inset: the body's last column is bodyWidth - 1, and the tip stands kTailInset
  // columns before it.
  EXPECT_EQ(Balloon()->x(), right - 2 - (bodyWidth - 1 - kTailInset));
}

TEST_F(BalloonTest, ShadowDarkensWhatLiesBeneathAndNothingElse) {
  PopUpLink();
  BalloonWindow* balloon = Balloon();
  // Without composition the grab already holds the main window's colours under the shadow, and the
  // expected values below rely on that.
  ASSERT_FALSE(balloon->translucent());  // the offscreen screen composes nothing
  const QImage shown = balloon->grab().toImage();
  const int bodyRight = balloon->width() - kShadowMargins.right() - 1;
  // Full shadow: 40 % of the main window's RGB(200, 100, 50) is left.
  const QRgb shadow = shown.pixel(bodyRight + 2, balloon->height() / 2);
  // 200 * 0.4 = 80, and likewise 100 gives 40 and 50 gives 20. The tolerance of 2 allows for
  // rounding.
  EXPECT_NEAR(qRed(shadow), 80, 2);
  EXPECT_NEAR(qGreen(shadow), 40, 2);
  EXPECT_NEAR(qBlue(shadow), 20, 2);
  // Beyond the shadow, above it, and beside the tail the main window shows as it is.
  EXPECT_EQ(shown.pixel(balloon->width() - 1, 0), qRgb(200, 100, 50));
  EXPECT_EQ(shown.pixel(2, balloon->height() - 1), qRgb(200, 100, 50));

  // Where the screen composes translucency the shadow is translucent black.
  BalloonWindow translucent(true);
  const QSize body(80, 50);
  translucent.ShowBalloon(std::make_unique<BalloonContent>(ReadBalloonMarkup(FailureMarkup()),
                                                           std::vector<QImage>{}, QSize(500, 500)),
                          PlaceBalloon({100, 200}, body, kScreen));
  const QImage clear = translucent.grab().toImage();
  // Column 81 is the second one past the 80 columns of the body. Here the alpha itself is kept, 60
  // % of 255, with nothing blended in.
  EXPECT_EQ(qAlpha(clear.pixel(81, 25)), 153);
  EXPECT_EQ(qRed(clear.pixel(81, 25)), 0);
  EXPECT_EQ(qAlpha(clear.pixel(87, 0)), 0);
}

// The four cases combine both tail directions with both sides, because the pointer's pixel relates
// to the tail differently in each.
struct ShapeCase {
  const char* name;
  QPoint tip;
  bool pointerBesideTheShape;  // false: the drawn tail itself covers the pointer there
};

TEST_F(BalloonTest, OnlyTheDrawnShapeTakesPressesAndOnlyWhatIsDrawnShows) {
  const int right = QGuiApplication::primaryScreen()->geometry().right();
  const ShapeCase cases[] = {
      {"above, to the right", {300, 450}, true},
      {"above, stretching to the left", {right - 2, 450}, true},
      {"below, tail up", {300, 4}, true},
      {"below, stretching to the left", {right - 2, 4}, false},
  };
  for (const ShapeCase& c : cases) {
    ASSERT_TRUE(tip_->PopUp(c.tip.x(), c.tip.y(), LinkMarkup(Gbk("http://d.example/a.rar")), -1, false));
    BalloonWindow* balloon = Balloon();
    ASSERT_FALSE(balloon->translucent());
    const QPoint origin = balloon->geometry().topLeft();
    // The worker pops the balloon up one pixel right of and one above the pointer.
    const QPoint pointer = c.tip + QPoint(-1, 1) - origin;
    // The pointer being inside the rectangle is what gives the test its point: without an input
    // region the window would take presses meant for what lies under the pointer.
    ASSERT_TRUE(balloon->rect().contains(pointer)) << c.name << ": the window's rectangle covers the pointer";

    // Presses: exactly the pixels that the body and the tail are drawn on.
    const QSize body(balloon->width() - kShadowMargins.right(),
                     balloon->height() - kShadowMargins.bottom() - kTailLength);
    // Drawn without the shadow, the image is opaque exactly on body and tail, which makes it a
    // pixel map of where presses belong.
    const QImage shape =
        DrawBalloonFrame(PlaceBalloon(c.tip, body, QGuiApplication::primaryScreen()->geometry()), false);
    ASSERT_EQ(shape.size(), balloon->size()) << c.name;
    const QRegion input = balloon->inputRegion();
    // Mismatches are counted and checked once, so a wrong region gives one message and not
    // thousands.
    int mismatches = 0;
    for (int y = 0; y < shape.height(); ++y) {
      for (int x = 0; x < shape.width(); ++x)
        mismatches += input.contains(QPoint(x, y)) != (qAlpha(shape.pixel(x, y)) == 255);
    }
    EXPECT_EQ(mismatches, 0) << c.name;
    EXPECT_TRUE(input.contains(c.tip - origin)) << c.name;
    // With the tail up and the body to the left, the pointer is one column left of the tip and one
    // row lower, where the tail widens, so the tail covers it. In the other cases it is outside
    // the shape.
    EXPECT_EQ(input.contains(pointer), !c.pointerBesideTheShape) << c.name;

    // Shown: the shape and its shadow; the rest of the rectangle is no part of the window.
    const QRegion shown = balloon->mask();
    // A pixel that takes presses must also be visible, so nothing of the input region may remain
    // once the mask is taken off.
    EXPECT_TRUE((input - shown).isEmpty()) << c.name;
    int clear = 0;
    int clearShown = 0;
    const QImage frame =
        DrawBalloonFrame(PlaceBalloon(c.tip, body, QGuiApplication::primaryScreen()->geometry()), true);
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        if (qAlpha(frame.pixel(x, y)) != 0) continue;
        ++clear;
        clearShown += shown.contains(QPoint(x, y));
      }
    }
    // Guards the next check: with no clear pixels at all, a count of zero would prove nothing.
    EXPECT_GT(clear, 0) << c.name;
    EXPECT_EQ(clearShown, 0) << c.name;
  }
  // The shadow shows, and a press on it is no press on the balloon.
  ASSERT_TRUE(tip_->PopUp(300, 450, FailureMarkup(), -1, false));
  // The second column to the right of the body, halfway down the window, where the shadow is
  // drawn.
  const QPoint shadow(Balloon()->width() - kShadowMargins.right() + 1, Balloon()->height() / 2);
  EXPECT_TRUE(Balloon()->mask().contains(shadow));
  EXPECT_FALSE(Balloon()->inputRegion().contains(shadow));

  // Where the screen composes translucency the whole rectangle is drawn, clear
  // where nothing is, and presses still belong to the shape alone.
  BalloonWindow translucent(true);
  translucent.ShowBalloon(std::make_unique<BalloonContent>(ReadBalloonMarkup(FailureMarkup()),
                                                           std::vector<QImage>{}, QSize(500, 500)),
                          PlaceBalloon({100, 200}, QSize(80, 50), kScreen));
  // An empty mask means for Qt that the window is not clipped at all.
  EXPECT_TRUE(translucent.mask().isEmpty());
  EXPECT_EQ(translucent.inputRegion(), BalloonShapeRegion(PlaceBalloon({100, 200}, QSize(80, 50), kScreen)));
  // The tip is at column 16 in row 50 + 10 - 1 = 59, so the pointer, one left and one lower, is at
  // (15, 60).
  EXPECT_FALSE(translucent.inputRegion().contains(QPoint(15, 60)));  // the pointer's pixel
}

TEST_F(BalloonTest, PictureIsLightUntilThePointerRestsOnIt) {
  PopUpLink();
  BalloonWindow* balloon = Balloon();
  const QRect area = LinkArea(0);
  // The whole picture is the link, so positions within the picture can be added to the area's top
  // left corner.
  ASSERT_EQ(area.size(), QSize(kDownloadPictureWidth, kDownloadPictureHeight));
  const QImage picture = DrawDownloadPicture().convertToFormat(QImage::Format_RGB32);
  const QImage light = LightenPicture(DrawDownloadPicture()).convertToFormat(QImage::Format_RGB32);
  const QPoint sample(110, 52);  // on the button's lower half, below the caption
  // Compares channel by channel with a tolerance of 2, for the rounding in drawing and converting.
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
  };
  // If both looks had nearly the same colour at this pixel, the checks below would pass whichever
  // one was shown.
  ASSERT_FALSE(near(picture.pixel(sample), light.pixel(sample)));
  EXPECT_TRUE(near(balloon->grab().toImage().pixel(area.topLeft() + sample), light.pixel(sample)));
  MoveTo(balloon, area.center());
  EXPECT_EQ(balloon->hoveredLink(), 0);
  EXPECT_TRUE(near(balloon->grab().toImage().pixel(area.topLeft() + sample), picture.pixel(sample)));
  // Two pixels into the content there is no link, so the hover ends although the pointer is still
  // on the balloon.
  MoveTo(balloon, balloon->contentOrigin() + QPoint(2, 2));
  EXPECT_EQ(balloon->hoveredLink(), -1);
  EXPECT_TRUE(near(balloon->grab().toImage().pixel(area.topLeft() + sample), light.pixel(sample)));
}

// One press on the balloon: what it shows, which button, where, and whether the link event must
// follow.
struct PressCase {
  const char* name;
  bool failureMarkup;
  const char* link;  // for the link markup
  Qt::MouseButton button;
  bool onPicture;
  bool raises;
};

TEST_F(BalloonTest, OnlyALeftPressOnALinkWithEventTextRaisesTheLinkEvent) {
  const PressCase cases[] = {
      {"left on the picture", false, "http://d.example/a b\">.rar", Qt::LeftButton, true, true},
      {"right on the picture", false, "http://d.example/a.rar", Qt::RightButton, true, false},
      {"middle on the picture", false, "http://d.example/a.rar", Qt::MiddleButton, true, false},
      {"left on the notice", false, "http://d.example/a.rar", Qt::LeftButton, false, false},
      {"left on a picture without a link", false, "", Qt::LeftButton, true, false},
      {"left on the failure text", true, "", Qt::LeftButton, false, false},
  };
  for (const PressCase& c : cases) {
    // Cleared per case, so that an event left from an earlier press is not taken for this one's.
    links_.clear();
    if (c.failureMarkup) {
      ASSERT_TRUE(tip_->PopUp(300, 450, FailureMarkup(), -1, false));
    } else {
      PopUpLink(Gbk(c.link));
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Balloon()));
    // The position is worked out before the press, while the balloon is still open.
    const QPoint where = c.onPicture ? LinkArea(0).center() : Balloon()->contentOrigin() + QPoint(3, 3);
    QTest::mousePress(Balloon(), c.button, {}, where);
    // Holds for each case: a press on the balloon dismisses it whether or not it raises an event.
    EXPECT_FALSE(tip_->IsShown()) << c.name;
    if (c.raises) {
      ASSERT_EQ(links_.size(), 1u) << c.name;
      // The event carries the link in its MarkupForm. The first case has a blank, a quote and an
      // angle bracket in the link, which must not cut the event text short.
      EXPECT_EQ(links_[0], MarkupForm(Gbk(c.link))) << c.name;
      EXPECT_TRUE(shownDuringLink_) << c.name << ": hidden only after the handler returned";
    } else {
      EXPECT_TRUE(links_.empty()) << c.name;
    }
    QTest::mouseRelease(Balloon(), c.button, {}, where);
    // The running total stays at zero, so neither press nor release on the balloon falls through
    // to the control.
    EXPECT_EQ(recorder_->presses, 0) << c.name;
  }
}

TEST_F(BalloonTest, PressesElsewhereDismissAndStillReachTheirControl) {
  const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
  int presses = 0;
  for (Qt::MouseButton button : buttons) {
    PopUpLink();
    QTest::mousePress(recorder_, button, {}, {50, 50});
    EXPECT_FALSE(tip_->IsShown()) << button;
    // Raised by one per button, as the recorder's count is not reset: 1, 2, 3.
    EXPECT_EQ(recorder_->presses, ++presses) << button;
    QTest::mouseRelease(recorder_, button, {}, {50, 50});
  }

  PopUpLink();
  // Built by hand, because QTest's double click begins with an ordinary press, and that would
  // dismiss the balloon before the double click came.
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(50, 50),
                          recorder_->mapToGlobal(QPointF(50, 50)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(recorder_, &doubleClick);
  EXPECT_FALSE(tip_->IsShown());
  EXPECT_EQ(recorder_->doubleClicks, 1);

  PopUpLink();
  // An angle delta of 120 is one notch of an ordinary mouse wheel.
  QWheelEvent wheel(QPointF(50, 50), recorder_->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(recorder_, &wheel);
  EXPECT_FALSE(tip_->IsShown());
  EXPECT_EQ(recorder_->wheels, 1);
  EXPECT_TRUE(links_.empty());
}

TEST_F(BalloonTest, KeysDismissAndStillReachTheirControl) {
  PopUpLink();
  QTest::keyClicks(edit_, QStringLiteral("ab"));
  EXPECT_FALSE(tip_->IsShown());
  // Both letters must arrive: the first is the one that dismisses the balloon and must not be
  // swallowed.
  EXPECT_EQ(edit_->text(), QStringLiteral("ab"));

  PopUpLink();
  QTest::keyClick(edit_, Qt::Key_Escape);
  EXPECT_FALSE(tip_->IsShown());
  EXPECT_EQ(escapes_, 1);

  PopUpLink();
  // A modifier pressed by itself enters no text, yet it dismisses like other keys.
  QTest::keyClick(edit_, Qt::Key_Shift);
  EXPECT_FALSE(tip_->IsShown());
  EXPECT_TRUE(links_.empty());
}

TEST_F(BalloonTest, MovingAndReleasingLeaveItShown) {
  PopUpLink();
  QTest::mouseMove(recorder_, {10, 10});
  QTest::mouseMove(recorder_, {200, 100});
  MoveTo(Balloon(), LinkArea(0).center());
  QTest::mouseMove(recorder_, {30, 30});
  // A release with no press before it on the balloon's watch, as when the button went down before
  // the balloon opened.
  QTest::mouseRelease(recorder_, Qt::LeftButton, {}, {30, 30});
  QTest::qWait(20);
  EXPECT_TRUE(tip_->IsShown());
}

TEST_F(BalloonTest, SwitchingToAnotherApplicationDismisses) {
  PopUpLink();
  // What the platform reports when the user activates another application.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  // Emitting the signal does not change the state Qt has stored, so this depends on the tip acting
  // on the signal itself.
  EXPECT_FALSE(tip_->IsShown());
}

TEST_F(BalloonTest, NewPopUpReplacesTheShownBalloonAtTheNewPoint) {
  PopUpLink();
  // A QPointer turns null if the window is deleted, so the comparison below also fails if the old
  // window was thrown away.
  const QPointer<QWidget> first = tip_->window();
  ASSERT_TRUE(tip_->PopUp(500, 300, FailureMarkup(), -1, false));
  EXPECT_TRUE(tip_->IsShown());
  EXPECT_EQ(tip_->window(), first.data());  // one balloon, moved
  EXPECT_EQ(Balloon()->x(), 500 - kTailInset);
  // The failure balloon has no link: a press on it raises nothing.
  QTest::mousePress(Balloon(), Qt::LeftButton, {}, Balloon()->contentOrigin() + QPoint(3, 3));
  EXPECT_FALSE(tip_->IsShown());
  EXPECT_TRUE(links_.empty());
}

TEST_F(BalloonTest, StaysUntilDismissedUnlessAskedToHideByItself) {
  // A second tip with the same parent. As a local it is destroyed at the end of the test, before
  // main_, and so leaves its parent's list of children in time.
  Q_tip other(main_.get());
  PopUpLink();
  ASSERT_TRUE(other.PopUp(600, 450, FailureMarkup(), -1, true));
  // 6000 ms is an upper limit for hiding by itself, and the wait ends as soon as that happens.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !other.IsShown(); }, 6000));
  EXPECT_TRUE(tip_->IsShown());
}

TEST_F(BalloonTest, OwnerDestroyedWhileShownTakesTheBalloonWithIt) {
  PopUpLink();
  const QPointer<QWidget> balloon = tip_->window();
  // The plain tip_ cannot tell that its object is gone, so the check after the reset needs this
  // guard.
  const QPointer<Q_tip> tip = tip_;
  main_.reset();
  EXPECT_TRUE(tip.isNull());
  EXPECT_TRUE(balloon.isNull());
  // Lets events still queued run now, so that one aimed at a destroyed object would show up within
  // this test.
  QCoreApplication::processEvents();
}

TEST_F(BalloonTest, OwnerDestroyedByTheLinkHandler) {
  PopUpLink();
  const QPointer<QWidget> balloon = tip_->window();
  // Replaces the fixture's handler. Destroying main_ destroys the Q_tip that holds onLink, so the
  // link is recorded first and the reset is the last step.
  tip_->onLink = [this](const Text& link) {
    links_.push_back(link);
    main_.reset();
  };
  QTest::mousePress(Balloon(), Qt::LeftButton, {}, LinkArea(0).center());
  EXPECT_EQ(links_.size(), 1u);
  // An object released with deleteLater goes when its DeferredDelete event is delivered. Sending
  // these events here makes the next check independent of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(balloon.isNull());
}

TEST_F(BalloonTest, HandlerThatPopsUpAnewKeepsTheNewBalloon) {
  PopUpLink();
  // The press that raised the event also dismisses, and the handler runs before the hiding. The
  // hiding must therefore spare a balloon that was opened meanwhile.
  tip_->onLink = [this](const Text&) { tip_->PopUp(500, 300, FailureMarkup(), -1, false); };
  QTest::mousePress(Balloon(), Qt::LeftButton, {}, LinkArea(0).center());
  EXPECT_TRUE(tip_->IsShown());
  // The tail's inset from the new point shows that the balloon is the one from the handler, not
  // the old one left open.
  EXPECT_EQ(Balloon()->x(), 500 - kTailInset);
}

TEST_F(BalloonTest, HugeMarkupStaysWithinTheScreen) {
  const QRect desktop = QGuiApplication::primaryScreen()->geometry();
  // About a million characters without a place to break, against the width. The next two inputs do
  // the same with line breaks and with unclosed nested tags.
  std::string line(1 << 20, 'x');
  std::string lines;
  while (lines.size() < (1u << 20)) lines += "<br>" + Gbk("电路");
  std::string nested;
  while (nested.size() < (1u << 20)) nested += "<font color=red><a event=x><image index=0 style=l>";
  // The fourth input is an attribute whose quote is never closed, followed by the long line.
  for (const std::string& markup : {line, lines, nested, std::string("<a event=\"") + line}) {
    ASSERT_TRUE(tip_->PopUp(300, 450, markup, -1, false));
    const BalloonWindow* balloon = Balloon();
    // The limit applies to the body, and the shadow's margin may come on top of it.
    EXPECT_LE(balloon->width(), desktop.width() + kShadowMargins.right());
    EXPECT_LE(balloon->height(), desktop.height() + kShadowMargins.bottom());
    EXPECT_TRUE(tip_->IsShown());
  }
}

}  // namespace
