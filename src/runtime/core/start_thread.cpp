/*
 * Starts detached threads, reporting a failed start as false instead of an exception; an atomic
 * flag can refuse starts beforehand.
 */
#include "runtime/core/start_thread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> refused{false};

}  // namespace

bool StartThread(ThreadRoutine routine) {
  if (refused) return false;
  try {
    std::thread(routine).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void RefuseThreadStarts(bool refuse) { refused = refuse; }
