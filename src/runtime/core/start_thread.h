#pragma once
// Starts a routine on a new thread that nobody waits for. Returns whether a
// thread was started; callers that follow the program's style ignore it.

using ThreadRoutine = void (*)();

bool StartThread(ThreadRoutine routine);
