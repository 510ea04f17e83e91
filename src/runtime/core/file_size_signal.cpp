#include "runtime/core/file_size_signal.h"

#include <signal.h>

namespace {

void LetGo(int) {}

}  // namespace

void IgnoreFileSizeSignal() {
  struct sigaction action = {};
  action.sa_handler = LetGo;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other calls interrupted by it carry on
  sigaction(SIGXFSZ, &action, nullptr);
}
