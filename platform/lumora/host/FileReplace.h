// Every file the host writes (projects, JSON, rendered frames) replaces the
// one it names whole or not at all: a full disk, a write limit or a killed
// host leaves the old file as it was, never part of the new one.
#pragma once

#include <string>
#include <string_view>

namespace lumora::host {

// Writes `bytes` to a new file in the folder of `path`, flushes it to the
// disk and renames it over `path` (an old file's permissions carry over).
// On any failure the new file is removed and `path` is left untouched.
// Empty on success, else "cannot write PATH: " and the system's reason.
std::string ReplaceFile(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to the open file `fd`; 0, or the errno of the write
// that failed.
int WriteWhole(int fd, std::string_view bytes);

}  // namespace lumora::host
