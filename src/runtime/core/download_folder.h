#pragma once
// Where the hidden browser's downloads go, and what to tell the user when that
// place cannot be used. Paths are in the file system's encoding, texts UTF-8.

#include <string>

// The user's home: HOME when it is set, else the home folder of the user's
// password entry, as a login would have set HOME. Empty when neither gives
// an absolute path: then there is no download folder, and no file is ever
// written relative to wherever the process stands.
std::string HomeFolder();

// Why downloads cannot be saved in `folder` (absolute), in plain words for the
// download window: the folder, or the nearest part of its path that exists,
// is a dangling link, is no folder, or may not be written. Empty when nothing
// stands in the way: the folder exists and may be written, or can be made.
std::string DownloadFolderProblem(const std::string& folder);
