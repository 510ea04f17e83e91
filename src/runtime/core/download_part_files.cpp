#include "runtime/core/download_part_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "runtime/core/download_name.h"

namespace {

// Enough numbered names for any folder a person keeps.
constexpr int kMaxNumber = 9999;

constexpr std::string_view kPartSuffix = ".part";

struct PartList {
  std::mutex mutex;
  std::map<uint64_t, std::string> paths;  // id -> ".part" path
  uint64_t lastId = 0;
  bool closed = false;
};

// Never destroyed: the program ends with workers still running.
PartList& List() {
  static PartList* list = new PartList;
  return *list;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Moves `from` to `to` only if nothing is at `to`. 0 or an errno value.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the flag: a hard link fails just as atomically on a taken name.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  if (Exists(to)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int CreatePartFile(const std::string& folder, const std::string& name, PartFile* part) {
  PartList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  if (list.closed) return EINTR;
  for (int number = 0; number <= kMaxNumber; ++number) {
    const std::string candidate = NumberedFileName(name, number);
    const std::string finalPath = folder + "/" + candidate;
    if (Exists(finalPath)) continue;
    const std::string partPath = finalPath + std::string(kPartSuffix);
    const int fd = open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    part->id = ++list.lastId;
    part->fd = fd;
    part->path = partPath;
    part->name = candidate;
    part->wanted = name;
    part->number = number;
    list.paths.emplace(part->id, partPath);
    return 0;
  }
  return EEXIST;
}

std::string CommitPartFile(PartFile* part) {
  PartList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  const auto entry = list.paths.find(part->id);
  if (entry == list.paths.end()) return {};
  list.paths.erase(entry);

  const std::string folder = part->path.substr(0, part->path.rfind('/'));
  // The name it was created for first; higher numbers only if that was taken since.
  for (int number = part->number; number <= kMaxNumber; ++number) {
    const std::string candidate = NumberedFileName(part->wanted, number);
    const std::string finalPath = folder + "/" + candidate;
    const int error = RenameNoReplace(part->path, finalPath);
    if (error == 0) {
      part->name = candidate;
      return finalPath;
    }
    if (error != EEXIST) break;
  }
  unlink(part->path.c_str());
  return {};
}

void DiscardPartFile(uint64_t id) {
  PartList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  const auto entry = list.paths.find(id);
  if (entry == list.paths.end()) return;
  unlink(entry->second.c_str());
  list.paths.erase(entry);
}

void RemoveUnfinishedPartFiles() {
  PartList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.closed = true;
  for (const auto& [id, path] : list.paths) unlink(path.c_str());
  list.paths.clear();
}
