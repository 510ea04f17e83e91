// What a screen reader gets of the window: every control's interface with its
// role and text, the status panes as children, the presses that the accessible
// "press" action makes, the whole road from keyword to file with the search
// button and the balloon's link pressed that way, and the built program read
// over an accessibility bus, where a pane's new text is announced. Qt hands
// accessibility events on only while assistive technology listens, which it
// never does offscreen: the announcement is heard on the bus.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "gui/support/control_host.h"
#include "gui/support/e2e_window.h"
#include "gui/support/main_window_fixture.h"
#include "gui/support/x_display.h"
#include "runtime/ui/download_window.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/hyper_linker.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/q_tip_window.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/super_btn.h"
#include "runtime/ui/web_address_opener.h"
#include "search/balloon_markup.h"
#include "state/settings.h"
#include "state/texts.h"
#include "ui/main_window.h"

namespace {

using guitest::WaitUntil;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QAccessibleInterface* Interface(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

void PressAction(QAccessibleInterface* iface) {
  ASSERT_TRUE(iface->actionInterface());
  ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

using guitest::MainWindowTest;

TEST_F(MainWindowTest, EveryControlHasAnInterfaceWithItsRoleAndText) {
  KeywordBox().SetContent(Gbk("电路"));
  struct Case {
    const char* control;
    QAccessible::Role role;
    QAccessible::Text text;
    QString expected;
  } cases[] = {
      {"TopPanel", QAccessible::Client, QAccessible::Name, QString()},  // says nothing of itself
      {"KeywordLabel", QAccessible::StaticText, QAccessible::Name, U("搜索")},
      {"KeywordBox", QAccessible::EditableText, QAccessible::Value, U("电路")},
      {"SearchButton", QAccessible::Button, QAccessible::Name, U("搜索")},
      {"HomeLink", QAccessible::Link, QAccessible::Name, U("官网：") + ToQString(HomePageUrl)},
      {"MicroblogLink", QAccessible::Link, QAccessible::Name, U("微博：") + ToQString(MicroblogUrl)},
      {"ResultPanel", QAccessible::Client, QAccessible::Name, QString()},
      {"ResultGrid", QAccessible::Table, QAccessible::Name, QString()},
      {"MainStatusBar", QAccessible::StatusBar, QAccessible::Name, U("状态")},
  };
  QAccessibleInterface* window = Interface(window_);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), U("Tolvane电路图纸搜索工具"));
  for (const Case& c : cases) {
    QWidget* control = Find<QWidget>(c.control);
    ASSERT_TRUE(control) << c.control;
    QAccessibleInterface* iface = Interface(control);
    ASSERT_TRUE(iface && iface->isValid()) << c.control;
    EXPECT_EQ(iface->role(), c.role) << c.control;
    EXPECT_EQ(iface->text(c.text), c.expected) << c.control;
    // A screen reader walking down from the window reaches it.
    QAccessibleInterface* parent = iface->parent();
    ASSERT_TRUE(parent) << c.control;
    EXPECT_EQ(parent->object(), control->parentWidget()) << c.control;
    EXPECT_GE(parent->indexOfChild(iface), 0) << c.control;
  }

  // The grid's cells are read as they show.
  QAccessibleTableInterface* table = Interface(&ResultGrid())->tableInterface();
  ASSERT_TRUE(table);
  QAccessibleInterface* hint = table->cellAt(0, 0);
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->text(QAccessible::Name), ToQString(HintText()));

  // The hidden browser is there, and says it is not to be seen.
  EXPECT_TRUE(Interface(Find<QWidget>("DownloadBrowser"))->state().invisible);
}

using guitest::ControlTest;

using StatusBarTest = ControlTest;

TEST_F(StatusBarTest, PanesAreItsChildrenAndTheBarReadsTheirTexts) {
  auto* bar = new StatusBar(host_.get(), {{{50, Gbk("  状态")}, {200, Text()}}});
  bar->Dock();
  Show();
  QAccessibleInterface* iface = Interface(bar);
  ASSERT_EQ(iface->childCount(), 2);
  for (int pane = 0; pane < 2; ++pane) {
    QAccessibleInterface* child = iface->child(pane);
    ASSERT_TRUE(child && child->isValid()) << pane;
    EXPECT_EQ(child->role(), QAccessible::StaticText) << pane;
    EXPECT_EQ(child->parent(), iface) << pane;
    EXPECT_EQ(iface->indexOfChild(child), pane);
    EXPECT_EQ(child, iface->child(pane)) << "the same pane is the same interface";
    const QRect onScreen(bar->mapToGlobal(bar->PaneRect(pane).topLeft()), bar->PaneRect(pane).size());
    EXPECT_EQ(child->rect(), onScreen) << pane;
    EXPECT_EQ(iface->childAt(onScreen.center().x(), onScreen.center().y()), child) << pane;
  }
  EXPECT_EQ(iface->child(0)->text(QAccessible::Name), U("  状态"));  // as it stands, blanks and all
  EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QString());
  EXPECT_EQ(iface->child(2), nullptr);

  // What the bar and its panes read after each change of a pane.
  struct Step {
    int pane;
    Text text;
    QString paneReads;
    QString barReads;
  } steps[] = {
      {1, WaitingText(), ToQString(WaitingText()), U("状态 ") + ToQString(WaitingText())},
      {1, CompletionText(), ToQString(CompletionText()), U("状态 ") + ToQString(CompletionText())},
      {1, Text(), QString(), U("状态")},
      {2, "nowhere", QString(), U("状态")},
      {-1, "nowhere", QString(), U("状态")},
  };
  for (const Step& s : steps) {
    bar->SetPaneText(s.pane, s.text);
    EXPECT_EQ(iface->text(QAccessible::Name), s.barReads) << s.pane << " " << s.text;
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), s.paneReads) << s.pane << " " << s.text;
    EXPECT_EQ(iface->childCount(), 2);
  }
}

class HyperLinkerTest : public ControlTest {
 protected:
  void TearDown() override { SetWebAddressOpener(nullptr); }
};

TEST_F(HyperLinkerTest, IsALinkThatThePressActionOpens) {
  std::vector<Text> opened;
  SetWebAddressOpener([&](const Text& address) { opened.push_back(address); });
  auto* link = new HyperLinker(host_.get(), {Gbk("http://example.org/电路"), Qt::green, Qt::yellow, Qt::blue},
                               Gbk("官网：http://example.org/电路"));
  link->setGeometry(0, 0, 200, 16);
  Show();
  QAccessibleInterface* iface = Interface(link);
  EXPECT_EQ(iface->role(), QAccessible::Link);
  EXPECT_TRUE(iface->state().linked);
  EXPECT_EQ(iface->text(QAccessible::Name), U("官网：http://example.org/电路"));
  PressAction(iface);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Gbk("http://example.org/电路"));
  // Actions it does not have do nothing.
  iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(opened.size(), 1u);
}

using SuperBtnTest = ControlTest;

TEST_F(SuperBtnTest, ThePressActionClicksItOnce) {
  auto* button =
      new SuperBtn(host_.get(), {Qt::black, Qt::green, Qt::red, Qt::cyan, Qt::black, Qt::green}, Gbk("搜索"));
  int clicks = 0;
  button->onClicked = [&] { ++clicks; };
  Show();
  QAccessibleInterface* iface = Interface(button);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  EXPECT_EQ(iface->text(QAccessible::Name), U("搜索"));
  PressAction(iface);
  EXPECT_TRUE(WaitUntil([&] { return clicks == 1; }));
  QTest::qWait(150);
  EXPECT_EQ(clicks, 1);
}

class BalloonTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    tip_ = new Q_tip(host_.get());
    tip_->onLink = [this](const Text& link) { links_.push_back(link); };
    Show();
  }
  BalloonWindow* Balloon() const { return qobject_cast<BalloonWindow*>(tip_->window()); }

  Q_tip* tip_ = nullptr;
  std::vector<Text> links_;
};

TEST_F(BalloonTest, ReadsAsAToolTipWhoseLinkThePressActionPresses) {
  const Text link = Gbk("http://d.example/电路 图.rar");
  ASSERT_TRUE(tip_->PopUp(300, 450, LinkMarkup(link), -1, false));
  BalloonWindow* balloon = Balloon();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(balloon));

  QAccessibleInterface* iface = Interface(balloon);
  EXPECT_EQ(iface->role(), QAccessible::ToolTip);
  const QString spoken = U("点击下载\n本软件数据均来自互联网\n仅作学习,请勿用于商业");
  EXPECT_EQ(iface->text(QAccessible::Name), spoken);

  ASSERT_EQ(iface->childCount(), 1);
  QAccessibleInterface* picture = iface->child(0);
  ASSERT_TRUE(picture && picture->isValid());
  EXPECT_EQ(picture->role(), QAccessible::Link);
  EXPECT_EQ(picture->text(QAccessible::Name), U("下载"));  // what the picture shows
  EXPECT_EQ(picture->parent(), iface);
  // Its place on the screen is where the mouse would press it.
  const QPoint centre = balloon->mapFromGlobal(picture->rect().center()) - balloon->contentOrigin();
  EXPECT_EQ(balloon->content()->LinkAt(centre), 0);
  EXPECT_EQ(picture->rect().size(), QSize(130, 60));

  PressAction(picture);
  ASSERT_EQ(links_.size(), 1u);
  EXPECT_EQ(links_[0], MarkupForm(link));
  EXPECT_FALSE(tip_->IsShown());

  // The failure text has no link; the link read before is gone with its markup.
  ASSERT_TRUE(tip_->PopUp(300, 450, FailureMarkup(), -1, false));
  EXPECT_EQ(Interface(Balloon())->text(QAccessible::Name), U("获取失败！！！！"));
  EXPECT_EQ(Interface(Balloon())->childCount(), 0);
  EXPECT_FALSE(picture->isValid());
  picture->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(links_.size(), 1u);
  EXPECT_TRUE(tip_->IsShown());
}

using guitest::E2eTest;

class ScreenReaderTest : public E2eTest {};

// A user who reads the window through a screen reader: the keyword typed,
// the search button pressed through its action, the status texts heard, the
// hits read from the grid, the balloon read and its link pressed through its
// action, and the file on disk.
TEST_F(ScreenReaderTest, KeywordToFileWithTheButtonAndTheLinkPressedByTheirActions) {
  const std::string file = "tda2030.rar";
  const std::string bytes = "Rar!\x1a\x07" + std::string(5000, 'x');
  site_.Serve("/search.asp", guitest::ResultPage({{Gbk("功放电路图"), "/soft/1.html"}}));
  site_.Serve("/soft/1.html", guitest::HitPage(site_.root() + "/down/1.rar"));
  site_.Route("/down/", [&](const guitest::Request&, guitest::Responder& out) {
    out.respond(200, bytes,
                {{"Content-Type", "application/octet-stream"},
                 {"Content-Disposition", "attachment; filename=\"" + file + "\""}});
  });

  QAccessibleInterface* pane = Interface(&MainStatusBar())->child(1);
  ASSERT_TRUE(pane);
  TypeKeyword(QStringLiteral("tda"));
  PressAction(Interface(&SearchButton()));
  ASSERT_TRUE(Eventually([] { return MainStatusBar().PaneText(1) == CompletionText(); }));
  EXPECT_EQ(pane->text(QAccessible::Name), ToQString(CompletionText()));

  QAccessibleTableInterface* table = Interface(&ResultGrid())->tableInterface();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), U("功放电路图"));

  // The hit is chosen with the mouse: the grid acts on presses of the button.
  PressRow(1);
  PressRow(1);
  ASSERT_TRUE(Eventually([] { return DownloadBalloon().IsShown() && Pane1().isEmpty(); }));
  EXPECT_EQ(pane->text(QAccessible::Name), QString());
  QAccessibleInterface* balloon = Interface(Balloon());
  EXPECT_TRUE(balloon->text(QAccessible::Name).startsWith(U("点击下载")));
  ASSERT_EQ(balloon->childCount(), 1);

  PressAction(balloon->child(0));
  EXPECT_FALSE(DownloadBalloon().IsShown());
  ASSERT_TRUE(Eventually([&] { return Downloaded(QString::fromStdString(file)) == bytes; }));

  // The browser's download window reads as a window, and its texts as they show.
  DownloadWindow* shown = nullptr;
  ASSERT_TRUE(Eventually([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* w = qobject_cast<DownloadWindow*>(widget); w && w->finished()) shown = w;
    }
    return shown != nullptr;
  }));
  QAccessibleInterface* downloadWindow = Interface(shown);
  EXPECT_EQ(downloadWindow->role(), QAccessible::Window);
  EXPECT_EQ(downloadWindow->text(QAccessible::Name), U("文件下载"));
  QStringList texts;
  for (int i = 0; i < downloadWindow->childCount(); ++i)
    texts.append(downloadWindow->child(i)->text(QAccessible::Name));
  EXPECT_TRUE(texts.contains(shown->statusText())) << texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(shown->statusText().startsWith(U("下载完成"))) << shown->statusText().toStdString();
}

// The built program on an X display of its own, read over an accessibility
// bus of the test's own as a screen reader reads it: a private D-Bus daemon on
// which the test plays the desktop's accessibility services, the bus
// launcher (a screen reader is on) and the registry (it listens to every
// object event), so the program shows itself there as it does to one.

// An accessible object on the bus: the connection that serves it and its path.
struct BusObject {
  QString service;
  QDBusObjectPath path;
};

// An event a listener asks for: the listener's bus name and the event's name.
struct BusListener {
  QString service;
  QString event;
};

}  // namespace

Q_DECLARE_METATYPE(BusObject)
Q_DECLARE_METATYPE(BusListener)

QDBusArgument& operator<<(QDBusArgument& argument, const BusObject& object) {
  argument.beginStructure();
  argument << object.service << object.path;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, BusObject& object) {
  argument.beginStructure();
  argument >> object.service >> object.path;
  argument.endStructure();
  return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const BusListener& listener) {
  argument.beginStructure();
  argument << listener.service << listener.event;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, BusListener& listener) {
  argument.beginStructure();
  argument >> listener.service >> listener.event;
  argument.endStructure();
  return argument;
}

namespace {

const QString kAtspiRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

// The desktop's side of the accessibility bus, as far as a program asks for it.
class DesktopServices final : public QDBusVirtualObject {
 public:
  DesktopServices(QString address, QString self) : address_(std::move(address)), self_(std::move(self)) {}

  QString introspect(const QString&) const override { return QString(); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    if (member == QLatin1String("GetAddress")) {  // the accessibility bus is this same bus
      return connection.send(message.createReply(address_));
    }
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
        member == QLatin1String("Get")) {  // IsEnabled, ScreenReaderEnabled
      return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
    }
    if (member == QLatin1String("GetRegisteredEvents")) {
      const QList<BusListener> listeners{{self_, QStringLiteral("Object:")}};
      return connection.send(message.createReply(QVariant::fromValue(listeners)));
    }
    if (member == QLatin1String("Embed")) {
      return connection.send(
          message.createReply(QVariant::fromValue(BusObject{self_, QDBusObjectPath(kAtspiRoot)})));
    }
    return false;
  }

 private:
  const QString address_;
  const QString self_;
};

}  // namespace

// The name changes that reach the bus, as a screen reader hears them: told
// that an object's name changed, it reads the object's name at once.
class NameChangeEar final : public QObject {
  Q_OBJECT
 public:
  struct Heard {
    QString path;
    QString name;
  };
  std::function<QString(const QString& service, const QString& path)> readName;
  std::vector<Heard> heard;

  // The names read on each name change of the object at `path`.
  QStringList NamesAt(const QString& path) const {
    QStringList names;
    for (const Heard& h : heard) {
      if (h.path == path) names.append(h.name);
    }
    return names;
  }

 public slots:
  void Hear(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.isEmpty() || arguments[0].toString() != QLatin1String("accessible-name") || !readName)
      return;
    heard.push_back({message.path(), readName(message.service(), message.path())});
  }
};

namespace {

class AccessibilityBus final {
 public:
  AccessibilityBus() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
    qDBusRegisterMetaType<BusObject>();
    qDBusRegisterMetaType<QList<BusObject>>();
    qDBusRegisterMetaType<BusListener>();
    qDBusRegisterMetaType<QList<BusListener>>();
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000)) return;
    QByteArray printed;
    while (!printed.contains('\n') && daemon_.waitForReadyRead(10000))
      printed += daemon_.readAllStandardOutput();
    address_ = QString::fromUtf8(printed.trimmed());
    if (address_.isEmpty()) return;
    connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, kName));
    if (!connection_->isConnected()) return;
    services_ = std::make_unique<DesktopServices>(address_, connection_->baseService());
    ear.readName = [this](const QString& service, const QString& path) {
      return Name({service, QDBusObjectPath(path)});
    };
    ok_ = connection_->registerService(QStringLiteral("org.a11y.Bus")) &&
          connection_->registerService(QStringLiteral("org.a11y.atspi.Registry")) &&
          connection_->registerVirtualObject(QStringLiteral("/org/a11y/bus"), services_.get()) &&
          connection_->registerVirtualObject(QStringLiteral("/org/a11y/atspi/registry"), services_.get()) &&
          connection_->registerVirtualObject(kAtspiRoot, services_.get()) &&
          connection_->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                               QStringLiteral("PropertyChange"), &ear, SLOT(Hear(QDBusMessage)));
  }

  ~AccessibilityBus() {
    if (connection_) {
      connection_->unregisterObject(QStringLiteral("/org/a11y/bus"));
      connection_->unregisterObject(QStringLiteral("/org/a11y/atspi/registry"));
      connection_->unregisterObject(kAtspiRoot);
      connection_.reset();
      QDBusConnection::disconnectFromBus(kName);
    }
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }

  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  bool ok() const { return ok_; }
  const QString& address() const { return address_; }

  QDBusMessage Call(const BusObject& object, const char* interface, const char* method,
                    const QList<QVariant>& arguments = {}) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        object.service, object.path.path(), QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    // Qt's own blocking call has been seen to miss an answer, and its time-out
    // with it, on a loaded machine and then to wait for ever; this wait ends
    // by itself, and serves the program's calls to the test's services meanwhile.
    const QDBusPendingCall pending = connection_->asyncCall(call, kCallMs);
    if (!WaitUntil([&] { return pending.isFinished(); }, kCallMs + 1000)) {
      return call.createErrorReply(QDBusError::Timeout, QStringLiteral("no answer"));
    }
    return pending.reply();
  }
  QList<BusObject> Children(const BusObject& object) const {
    const QDBusMessage reply = Call(object, "org.a11y.atspi.Accessible", "GetChildren");
    QList<BusObject> children;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      reply.arguments()[0].value<QDBusArgument>() >> children;
    }
    return children;
  }
  QString Role(const BusObject& object) const {
    const QDBusMessage reply = Call(object, "org.a11y.atspi.Accessible", "GetRoleName");
    return reply.arguments().isEmpty() ? QString() : reply.arguments()[0].toString();
  }
  QString Name(const BusObject& object) const {
    const QDBusMessage reply = Call(object, "org.freedesktop.DBus.Properties", "Get",
                                    {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    return reply.arguments().isEmpty() ? QString()
                                       : reply.arguments()[0].value<QDBusVariant>().variant().toString();
  }

  // The programs that show themselves on the bus: their roots.
  QList<BusObject> Applications() const {
    QList<BusObject> roots;
    for (const QString& name : connection_->interface()->registeredServiceNames().value()) {
      if (!name.startsWith(QLatin1Char(':')) || name == connection_->baseService()) continue;
      const BusObject root{name, QDBusObjectPath(kAtspiRoot)};
      if (!Children(root).isEmpty()) roots.append(root);
    }
    return roots;
  }

  NameChangeEar ear;

 private:
  static inline const QString kName = QStringLiteral("accessibility-test");
  static constexpr int kCallMs = 5000;
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> connection_;
  std::unique_ptr<DesktopServices> services_;
  bool ok_ = false;
};

// What a screen reader finds walking down from the program's root.
struct Found {
  BusObject object;
  QString role;
  QString name;
};

class ScreenReaderOnTheBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<guitest::XDisplay>();
    if (!display_->ok()) GTEST_SKIP() << "needs Xvfb and xdotool";
    bus_ = std::make_unique<AccessibilityBus>();
    if (!bus_->ok()) GTEST_SKIP() << "needs dbus-daemon";
    QProcessEnvironment environment = display_->Environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    program_.setProcessEnvironment(environment);
    program_.start(QStringLiteral(DS_PROGRAM_PATH), QStringList());
    ASSERT_TRUE(program_.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return !bus_->Applications().isEmpty(); }, 20000))
        << "the program never showed itself on the accessibility bus";
  }
  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(5000);
    }
    bus_.reset();
    display_.reset();
  }

  std::vector<Found> Walk() const {
    std::vector<Found> found;
    QList<BusObject> next = bus_->Applications();
    const QDeadlineTimer deadline(20000);  // a program that stops answering ends the walk
    while (!next.isEmpty() && found.size() < 500 && !deadline.hasExpired()) {
      const BusObject object = next.takeFirst();
      found.push_back({object, bus_->Role(object), bus_->Name(object)});
      next += bus_->Children(object);
    }
    return found;
  }
  static const Found* Find(const std::vector<Found>& found, const QString& role, const QString& name) {
    for (const Found& f : found) {
      if (f.role == role && f.name == name) return &f;
    }
    return nullptr;
  }
  static std::string Listing(const std::vector<Found>& found) {
    std::string listing;
    for (const Found& f : found) listing += "  " + f.role.toStdString() + ": " + f.name.toStdString() + "\n";
    return listing;
  }

  std::unique_ptr<guitest::XDisplay> display_;
  std::unique_ptr<AccessibilityBus> bus_;
  QProcess program_;
};

TEST_F(ScreenReaderOnTheBusTest, ReadsEveryCaptionAndHearsThePaneWhenTheButtonIsPressed) {
  std::vector<Found> found;
  // The window's controls come once it is shown.
  WaitUntil(
      [&] {
        found = Walk();
        return Find(found, QStringLiteral("status bar"), U("状态")) != nullptr;
      },
      20000);
  const struct {
    const char* role;
    QString name;
  } expected[] = {
      {"push button", U("搜索")},
      {"label", U("搜索")},
      {"link", U("官网：") + ToQString(HomePageUrl)},
      {"link", U("微博：") + ToQString(MicroblogUrl)},
      {"status bar", U("状态")},
      {"label", U("  状态")},
  };
  for (const auto& e : expected) {
    EXPECT_TRUE(Find(found, QString::fromLatin1(e.role), e.name))
        << e.role << " " << e.name.toStdString() << " not among\n"
        << Listing(found);
  }
  const Found* button = Find(found, QStringLiteral("push button"), U("搜索"));
  ASSERT_TRUE(button);
  const Found* bar = Find(found, QStringLiteral("status bar"), U("状态"));
  ASSERT_TRUE(bar);
  const QList<BusObject> panes = bus_->Children(bar->object);
  ASSERT_EQ(panes.size(), 2);
  const QString pane1 = panes[1].path.path();
  const QString barPath = bar->object.path.path();

  const QDBusMessage pressed = bus_->Call(button->object, "org.a11y.atspi.Action", "DoAction", {QVariant(0)});
  EXPECT_EQ(pressed.type(), QDBusMessage::ReplyMessage) << pressed.errorMessage().toStdString();
  // Pane 1 shows the waiting text, then the completion text once the site
  // has answered or failed and the no-hit box is closed. Each change is
  // announced for the pane and for the bar; a screen reader reads the name
  // when it hears of the change, by which time it may be the next one.
  const QStringList texts{ToQString(WaitingText()), ToQString(CompletionText())};
  EXPECT_TRUE(WaitUntil(
      [&] { return !bus_->ear.NamesAt(pane1).isEmpty() && !bus_->ear.NamesAt(barPath).isEmpty(); }, 20000));
  for (const QString& name : bus_->ear.NamesAt(pane1)) {
    EXPECT_TRUE(texts.contains(name)) << name.toStdString();
  }
  for (const QString& name : bus_->ear.NamesAt(barPath)) {
    EXPECT_TRUE(texts.contains(name.mid(3)) && name.startsWith(U("状态 "))) << name.toStdString();
  }
  EXPECT_TRUE(bus_->ear.NamesAt(panes[0].path.path()).isEmpty());  // "  状态" never changes
}

}  // namespace

#include "accessibility_test.moc"
