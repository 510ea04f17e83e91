#pragma once
// A private X display for tests that drive the built program as a user does:
// an Xvfb server of its own (1024 x 768, no window manager), keys typed with
// xdotool, and the close request a window manager sends for a window's close
// box (WM_DELETE_WINDOW), sent through libX11 loaded at run time.

#include <dlfcn.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace guitest {

class XDisplay final {
 public:
  XDisplay() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      return;
    }
    // -displayfd 1: the server picks a free display and writes its number to stdout.
    server_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000)) return;
    QByteArray number;
    while (!number.contains('\n') && server_.waitForReadyRead(10000))
      number += server_.readAllStandardOutput();
    if (number.trimmed().isEmpty()) return;
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
  }

  ~XDisplay() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(5000)) server_.kill();
      server_.waitForFinished(2000);
    }
  }

  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return !display_.isEmpty(); }
  const QString& name() const { return display_; }

  // The environment for a program shown on this display.
  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    return environment;
  }

  // Runs xdotool on this display; its standard output, trimmed ("" on failure).
  QString Xdotool(const QStringList& arguments, int timeoutMs = 10000) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
      tool.kill();
      tool.waitForFinished(1000);
      lastError_ = QStringLiteral("xdotool timed out");
      return QString();
    }
    lastError_ = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  }

  // What the last xdotool run said on its error output.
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
  QProcess server_;
  QString display_;
  mutable QString lastError_;
};

}  // namespace guitest
