/*
 * A mutex guards the open flag and stays locked from a granted Enter until Leave.
 */
#include "runtime/core/entry_permit.h"

void EntryPermit::Create() {
  std::lock_guard lock(mutex_);
  open_ = true;
}

bool EntryPermit::Enter() {
  mutex_.lock();
  if (!open_) {
    mutex_.unlock();
    return false;
  }
  // Returns still locked, so this thread must call Leave before any other method here, as
  // std::mutex is not recursive.
  return true;
}

void EntryPermit::Leave() { mutex_.unlock(); }

void EntryPermit::Delete() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

bool EntryPermit::IsOpen() {
  std::lock_guard lock(mutex_);
  return open_;
}
