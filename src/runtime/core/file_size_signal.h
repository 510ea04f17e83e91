#pragma once
// A file-size limit (ulimit -f, fsize in limits.conf) below a download's size
// would kill the whole program with SIGXFSZ in the middle of a write, its
// window gone and a ".part" left behind. Caught and let go, the signal turns
// into a write that fails with EFBIG, and that download fails like any other
// whose file cannot be written: it says so, removes its ".part", and the
// program goes on.

// Catches SIGXFSZ for the process with a handler that does nothing. A caught
// signal (unlike an ignored one) is back to its default in every program the
// tool starts, such as the browser a link opens. Called once at start, before
// any thread exists.
void IgnoreFileSizeSignal();
