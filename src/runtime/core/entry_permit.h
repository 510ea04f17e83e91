#pragma once
// The entry permit: the one lock that guards the program's shared texts and
// its pattern object. The lock object itself lives as long as the process;
// "delete" marks it closed under itself, so a worker that is still running
// when the window goes finds the mark and stops without touching anything.

#include <mutex>

class EntryPermit final {
 public:
  EntryPermit() = default;
  EntryPermit(const EntryPermit&) = delete;
  EntryPermit& operator=(const EntryPermit&) = delete;

  // Opens the permit for use.
  void Create();

  // Waits until no other thread holds the permit, then holds it and returns
  // true. Returns false, holding nothing, once the permit has been deleted
  // (or before it was created).
  [[nodiscard]] bool Enter();

  // Gives up a permit that Enter() granted.
  void Leave();

  // Waits for the current holder to leave, then marks the permit closed.
  // A permit that is closed already is left alone.
  void Delete();

  bool IsOpen();

 private:
  std::mutex mutex_;
  bool open_ = false;
};

// Holds the permit for one scope; held() tells whether Enter() granted it.
class PermitHold final {
 public:
  explicit PermitHold(EntryPermit& permit) : permit_(permit), held_(permit.Enter()) {}
  ~PermitHold() {
    if (held_) permit_.Leave();
  }
  PermitHold(const PermitHold&) = delete;
  PermitHold& operator=(const PermitHold&) = delete;
  bool held() const { return held_; }

 private:
  EntryPermit& permit_;
  bool held_;
};
