#pragma once
// How a run of the built program ended, for tests that start it as a process.

#include <QProcess>
#include <QString>

namespace guitest {

// Shown by the runtime's log once the end routine has called the clean-up routine.
constexpr char kCleanupMarker[] = "clean-up routine ran";
// Shown by a run of the program's start-up in a test executable when, at that
// line, the program's shared state had been released: the runtime's line
// alone shows whichever routine was registered, FreeGlobals or not.
constexpr char kReleasedMarker[] = "shared state released";

struct Outcome {
  bool finished = false;
  QProcess::ExitStatus status = QProcess::CrashExit;
  int code = -1;
  QString out;
  QString err;
  int cleanups() const { return static_cast<int>(err.count(QString::fromLatin1(kCleanupMarker))); }
  int releases() const { return static_cast<int>(err.count(QString::fromLatin1(kReleasedMarker))); }
};

// Waits for the program to end, at most that long; kills it when it does not.
inline Outcome Finish(QProcess& process, int timeoutMs = 15000) {
  Outcome outcome;
  outcome.finished = process.waitForFinished(timeoutMs);
  if (!outcome.finished) {
    process.kill();
    process.waitForFinished(2000);
  }
  outcome.status = process.exitStatus();
  outcome.code = process.exitCode();
  outcome.out = QString::fromUtf8(process.readAllStandardOutput());
  outcome.err = QString::fromUtf8(process.readAllStandardError());
  return outcome;
}

}  // namespace guitest
