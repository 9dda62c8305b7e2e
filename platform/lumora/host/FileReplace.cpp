#include "lumora/host/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lumora::host {
namespace {

namespace fs = std::filesystem;

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// A new file beside `target` that no one else holds: created exclusively,
// with the permissions the process's umask gives a new file. -1 with errno
// set when none can be made.
int CreateBeside(const fs::path& target, std::string& name) {
  static std::atomic<unsigned> serial{0};
  const fs::path folder = FolderOf(target);
  std::string stem = ".";
  stem.append(target.filename().string()).append(".").append(std::to_string(getpid())).append("-");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = stem;
    leaf.append(std::to_string(serial++)).append(".part");
    name = (folder / leaf).string();
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The rename lasts only once the folder's entry is on the disk too; a folder
// that cannot be flushed leaves the file written all the same.
void FlushFolderOf(const fs::path& target) {
  const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string ReplaceFile(const std::string& path, std::string_view bytes) {
  const auto failed = [&path](int error) { return "cannot write " + path + ": " + std::strerror(error); };
  if (path.empty()) return "cannot write a file without a name";
  const fs::path target(path);
  std::string part;
  const int fd = CreateBeside(target, part);
  if (fd < 0) return failed(errno);
  int error = 0;
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) error = EISDIR;
    else if (fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = WriteWhole(fd, bytes);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(part.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(part.c_str());
    return failed(error);
  }
  FlushFolderOf(target);
  return "";
}

}  // namespace lumora::host
