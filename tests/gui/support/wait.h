#pragma once
// Waiting in GUI tests: runs the event loop (deferred deletes included) until
// a condition holds or the time is up.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace guitest {

template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace guitest
