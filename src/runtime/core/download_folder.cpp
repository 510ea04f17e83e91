/*
 * Finds the user's home folder and words, in Chinese, why a download folder cannot be used.
 * DownloadFolderProblem walks from the folder up towards "/" until it meets something that exists,
 * and judges that entry alone. It only looks: nothing is created on disk.
 */
#include "runtime/core/download_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace {

std::string CannotUse(const std::string& why) { return "无法使用下载文件夹：" + why; }

std::string Quoted(const std::string& path) { return "“" + path + "”"; }

std::string Parent(const std::string& path) {
  // "/a/b" gives "/a" and "/a" gives "/", so repeated calls end at the root.
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to name; 16384 is then only a start, since ERANGE
  // doubles the buffer below.
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  int error;
  while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

std::string DownloadFolderProblem(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return {};
  // The folder itself, or else the nearest part of its path that is there:
  // the one in which the missing rest would have to be made.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (;;) {
    struct stat info;
    // lstat sees the link itself. With stat alone a dangling link would look like a missing
    // folder, and the walk would go on to its parent.
    if (lstat(path.c_str(), &info) == 0) {
      if (S_ISLNK(info.st_mode)) {
        if (stat(path.c_str(), &info) != 0) {
          if (errno == ENOENT) return CannotUse(Quoted(path) + "是一个失效的链接，它指向的位置不存在");
          return CannotUse(Quoted(path) + "是一个打不开的链接（" +
                           std::error_code(errno, std::generic_category()).message() + "）");
        }
      }
      if (!S_ISDIR(info.st_mode)) return CannotUse(Quoted(path) + "不是文件夹");
      // Making an entry in a folder takes both write and search permission on it.
      if (access(path.c_str(), W_OK | X_OK) != 0) return CannotUse("没有写入" + Quoted(path) + "的权限");
      return {};
    }
    // The root is its own parent, so without this the loop would not end.
    if (path == "/") return {};
    path = Parent(path);
  }
}
