#pragma once
// Starts a routine on a new thread that nobody waits for. Returns whether a
// thread was started: when none was, the routine never runs, and a caller
// that prepared input for it must not leave that input waiting.

using ThreadRoutine = void (*)();

bool StartThread(ThreadRoutine routine);

// While refused, StartThread starts nothing and returns false, as when the
// system has no thread to give; tests use it to see that callers cope.
void RefuseThreadStarts(bool refuse);
