#pragma once
// The files a download is written into. Its bytes go to "<name>.part" and the
// file takes its name only once it is whole, so no half file is ever found
// under a download's name. Every ".part" being written is on one process-wide
// list, which lets the end of the program (it ends without running static
// destructors) and the browser component's destructor remove them.

#include <cstdint>
#include <string>

struct PartFile {
  uint64_t id = 0;     // 0: none
  int fd = -1;         // open for writing; the download's own to write and close
  std::string path;    // "<folder>/<name>.part"
  std::string name;    // the name it is meant to take, for the progress window
  std::string wanted;  // the name asked for, before any number was added
  int number = 0;      // the number added to it, 0 for none
};

// Creates "<folder>/<name>.part" for the first of "name", "name (1)", ... for
// which neither the file nor its ".part" exists, atomically (O_EXCL), so two
// downloads at once never take the same name. Returns 0 and fills `part`, or
// an errno value; EINTR once the program has begun to end.
int CreatePartFile(const std::string& folder, const std::string& name, PartFile* part);

// Gives a whole ".part" (its fd closed) its name, never over an existing file:
// when the name was taken meanwhile, the next free number. Returns the final
// path, or "" when the ".part" is gone (removed by the end of the program or
// the component) or cannot be renamed; then it is removed.
std::string CommitPartFile(PartFile* part);

// Removes a ".part" that will not be finished, if still on the list. The fd
// is the caller's to close. Safe to call more than once and from any thread.
void DiscardPartFile(uint64_t id);

// The end routine's: removes every ".part" still being written, and from then
// on no download creates one.
void RemoveUnfinishedPartFiles();
