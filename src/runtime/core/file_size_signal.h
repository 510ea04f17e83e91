#pragma once
// A file-size limit (ulimit -f, fsize in limits.conf) below a download's size
// would kill the whole program with SIGXFSZ in the middle of a write, its
// window gone and a ".part" left behind. Ignored, the signal turns into a
// write that fails with EFBIG, and that download fails like any other whose
// file cannot be written: it says so, removes its ".part", and the program
// goes on.

// Sets SIGXFSZ to be ignored for the process. Called once at start, before
// any thread exists.
void IgnoreFileSizeSignal();
