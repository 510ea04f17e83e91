#include "runtime/core/start_thread.h"

#include <system_error>
#include <thread>

bool StartThread(ThreadRoutine routine) {
  try {
    std::thread(routine).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
