#pragma once
// A private Wayland compositor for tests that run the built program natively
// on Wayland: weston with its headless backend (1024 x 768, no input
// devices), listening on a socket in a runtime folder of its own, and Qt's
// wayland platform plugin to reach it.

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

namespace guitest {

class WaylandCompositor final {
 public:
  WaylandCompositor() {
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
      problem_ = QStringLiteral("needs weston (Debian package weston)");
      return;
    }
    const QString plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFileInfo::exists(plugin)) {
      problem_ = QStringLiteral("needs Qt's wayland platform plugin (Debian package qt6-wayland)");
      return;
    }
    if (!runtimeDir_.isValid() || chmod(QFile::encodeName(runtimeDir_.path()).constData(), 0700) != 0) {
      problem_ = QStringLiteral("no runtime folder");
      return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runtimeDir_.path());  // no weston.ini of the user's
    server_.setProcessEnvironment(environment);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(
        QStringLiteral("weston"),
        {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + kSocket,
         QStringLiteral("--width=1024"), QStringLiteral("--height=768"), QStringLiteral("--idle-time=0")});
    if (!server_.waitForStarted(5000)) {
      problem_ = QStringLiteral("weston did not start");
      return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(runtimeDir_.filePath(kSocket)) && server_.state() == QProcess::Running &&
           waited.elapsed() < 15000) {
      QThread::msleep(20);
    }
    if (!QFileInfo::exists(runtimeDir_.filePath(kSocket))) {
      server_.waitForFinished(100);
      problem_ = QStringLiteral("weston made no socket: ") + QString::fromUtf8(server_.readAll());
    }
  }

  ~WaylandCompositor() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(5000)) server_.kill();
      server_.waitForFinished(2000);
    }
  }

  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  bool ok() const { return problem_.isEmpty(); }
  // Why the compositor is not there.
  const QString& problem() const { return problem_; }

  // The environment with this compositor as the Wayland display; no X
  // display and no platform chosen unless the caller adds them.
  QProcessEnvironment Environment(
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) const {
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
    return environment;
  }

 private:
  static inline const QString kSocket = QStringLiteral("ds-test-wayland");

  QTemporaryDir runtimeDir_;
  QProcess server_;
  QString problem_;
};

}  // namespace guitest
