#pragma once
// A private X display for tests that drive the built program as a user does:
// an Xvfb server of its own (1024 x 768), without a window manager unless a
// test starts one (openbox; no compositor either way), keys typed and the
// mouse moved and pressed with xdotool, screenshots of the whole screen, and
// the close request a window manager sends for a window's close box
// (WM_DELETE_WINDOW), sent through libX11 loaded at run time.

#include <dlfcn.h>

#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "gui/support/wait.h"

namespace guitest {

class XDisplay final {
 public:
  XDisplay() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      return;
    }
    // -displayfd 1: the server picks a free display and writes its number to
    // stdout. Two servers starting at once may pick the same one, and the
    // later ends at once; it is started again.
    for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt) {
      server_.start(
          QStringLiteral("Xvfb"),
          {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!server_.waitForStarted(5000)) return;
      QByteArray number;
      while (!number.contains('\n') && server_.waitForReadyRead(10000))
        number += server_.readAllStandardOutput();
      if (!number.trimmed().isEmpty()) {
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
      } else {
        server_.waitForFinished(5000);
      }
    }
  }

  ~XDisplay() {
    if (announcer_) {
      using CloseDisplay = int (*)(void*);
      if (auto close = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"))) close(announcer_);
    }
    if (x11_) dlclose(x11_);
    Stop(windowManager_);
    Stop(server_);
  }

  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return !display_.isEmpty(); }
  const QString& name() const { return display_; }

  // Starts openbox on this display and waits until it manages the screen.
  // False when openbox or xprop is missing or it never came up.
  bool StartWindowManager() {
    if (!ok() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
      return false;
    }
    windowManager_.setProcessEnvironment(Environment());
    windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager_.waitForStarted(5000)) return false;
    // A window manager announces itself with this property on the root window.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
              .contains(QStringLiteral("window id"))) {
        return true;
      }
      if (windowManager_.state() == QProcess::NotRunning) return false;
      windowManager_.waitForFinished(50);
    }
    return false;
  }

  // Makes the screen look composited to the programs on it: owns the
  // selection by which a compositing manager announces itself
  // (_NET_WM_CM_S0) until the display goes, while nothing composes. False
  // when libX11 or the display cannot be had.
  bool AnnounceCompositor() {
    if (!ok() || announcer_) return announcer_ != nullptr;
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_) return false;
    using OpenDisplay = void* (*)(const char*);
    using RootWindow = unsigned long (*)(void*);
    using CreateWindow = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                           unsigned long, unsigned long);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SetOwner = int (*)(void*, unsigned long, unsigned long, unsigned long);
    using GetOwner = unsigned long (*)(void*, unsigned long);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
    auto root = reinterpret_cast<RootWindow>(dlsym(x11_, "XDefaultRootWindow"));
    auto create = reinterpret_cast<CreateWindow>(dlsym(x11_, "XCreateSimpleWindow"));
    auto intern = reinterpret_cast<InternAtom>(dlsym(x11_, "XInternAtom"));
    auto setOwner = reinterpret_cast<SetOwner>(dlsym(x11_, "XSetSelectionOwner"));
    auto getOwner = reinterpret_cast<GetOwner>(dlsym(x11_, "XGetSelectionOwner"));
    if (!open || !root || !create || !intern || !setOwner || !getOwner) return false;
    announcer_ = open(display_.toLatin1().constData());
    if (!announcer_) return false;
    const unsigned long owner = create(announcer_, root(announcer_), 0, 0, 1, 1, 0, 0, 0);
    const unsigned long selection = intern(announcer_, "_NET_WM_CM_S0", 0);
    setOwner(announcer_, selection, owner, 0 /* CurrentTime */);
    return getOwner(announcer_, selection) == owner;  // a round trip: the claim has reached the server
  }

  // Moves the pointer to the screen point and waits until it is there.
  bool MoveMouse(QPoint to) const {
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(to.x()),
             QString::number(to.y())});
    return LastError().isEmpty();
  }
  // Presses and releases a mouse button (1 left, 2 middle, 3 right) where the pointer is.
  bool Click(int button = 1) const {
    Xdotool({QStringLiteral("click"), QString::number(button)});
    return LastError().isEmpty();
  }

  // Saves a picture of the whole screen as PNG; false without ImageMagick's import.
  bool Screenshot(const QString& path) const {
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) return false;
    QFile::remove(path);
    Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                   QStringLiteral("-depth"), QStringLiteral("8"), path});
    return QFile::exists(path);
  }

  // The environment for a program shown on this display.
  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    return environment;
  }

  // The tool's main window once `program` shows it on this display: the first
  // shown window titled like it, or 0 when none came within the time or the
  // program ended first.
  unsigned long WaitForProgramWindow(const QProcess& program, int timeoutMs = 20000) const {
    QString found;
    WaitUntil(
        [&] {
          found = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^Tolvane")});
          return !found.isEmpty() || program.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found.section(QLatin1Char('\n'), 0, 0).toULong();
  }

  // Runs xdotool on this display; its standard output, trimmed ("" on failure).
  QString Xdotool(const QStringList& arguments, int timeoutMs = 10000) const {
    return Run(QStringLiteral("xdotool"), arguments, timeoutMs);
  }

  // Runs an X client on this display; its standard output, trimmed ("" on failure).
  QString Run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
      tool.kill();
      tool.waitForFinished(1000);
      lastError_ = program + QStringLiteral(" timed out");
      return QString();
    }
    lastError_ = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  }

  // What the last X client run said on its error output.
  const QString& LastError() const { return lastError_; }

  // Sends the window the close request of its close box. False when libX11
  // or the display cannot be had.
  bool SendCloseRequest(unsigned long window) const {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return false;
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SendEvent = int (*)(void*, unsigned long, int, long, void*);
    using Flush = int (*)(void*);
    using CloseDisplay = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<SendEvent>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (open && intern && send && flush && close) {
      if (void* connection = open(display_.toLatin1().constData())) {
        // The client message event as Xlib lays it out, padded to an XEvent.
        struct ClientMessage {
          int type;
          unsigned long serial;
          int sendEvent;
          void* display;
          unsigned long window;
          unsigned long messageType;
          int format;
          long data[5];
        };
        union {
          ClientMessage message;
          long pad[24];
        } event{};
        constexpr int kClientMessage = 33;
        event.message.type = kClientMessage;
        event.message.display = connection;
        event.message.window = window;
        event.message.messageType = intern(connection, "WM_PROTOCOLS", 0);
        event.message.format = 32;
        event.message.data[0] = static_cast<long>(intern(connection, "WM_DELETE_WINDOW", 0));
        sent = send(connection, window, 0, 0, &event) != 0;
        flush(connection);
        close(connection);
      }
    }
    dlclose(x11);
    return sent;
  }

 private:
  static void Stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
      process.terminate();
      if (!process.waitForFinished(5000)) process.kill();
      process.waitForFinished(2000);
    }
  }

  QProcess server_;
  QProcess windowManager_;
  void* x11_ = nullptr;        // libX11, while the compositor is announced
  void* announcer_ = nullptr;  // its connection, which owns the selection
  QString display_;
  mutable QString lastError_;
};

}  // namespace guitest
