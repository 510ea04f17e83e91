#pragma once
// The real MainWindow for the fault tests (the one main-window fixture, with
// the shared pattern in place so that searches and choices run their workers
// against a loopback site), and a pulse that tells how long the window could
// not answer while a fault ran its course.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "gui/support/fault_site.h"
#include "gui/support/main_window_fixture.h"

namespace faulttest {

using FaultWindowTest = guitest::MainWindowTest;

// Ticks every 10 ms on the UI thread from its making on, and keeps the
// longest time between two ticks: how long the window could not answer.
class UiPulse final {
 public:
  UiPulse() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    clock_.start();
    timer_.start(10);
  }
  qint64 LongestGapMs() const { return std::max(longest_, clock_.elapsed() - last_); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

}  // namespace faulttest
