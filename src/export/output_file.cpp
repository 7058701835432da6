#include "export/output_file.h"

#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace tavex {

namespace {

constexpr int kMaxLinks = 40;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

}  // namespace

std::string final_target(const std::string& path) {
  std::string current = path;
#ifndef _WIN32
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = readlink(current.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) break;
    std::string next(text.data(), static_cast<std::size_t>(length));
    current = next[0] == '/' ? next : folder_of(current) + next;
  }
#endif
  return current;
}

bool OutputFile::open(const std::string& path) {
  discard();
  target_ = final_target(path);
  struct stat info;
  const bool exists = stat(target_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a FIFO: there is nothing to replace, only something to
    // write into.
    file_ = std::fopen(path.c_str(), "w");
    direct_ = file_ != nullptr;
    return direct_;
  }
  std::random_device seed;
  std::mt19937 draw(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(draw()));
    temporary_ = target_ + suffix;
    errno = 0;
    // Exclusive creation keeps two writers from sharing one temporary file.
    file_ = std::fopen(temporary_.c_str(), "wx");
    if (file_ != nullptr) break;
    if (errno != EEXIST) break;
  }
  if (file_ == nullptr) {
    const int code = errno;
    temporary_.clear();
    errno = code;
    return false;
  }
#ifndef _WIN32
  // The new file replaces the old one, so it keeps the old one's permissions.
  if (exists && S_ISREG(info.st_mode)) fchmod(fileno(file_), info.st_mode & 07777);
#endif
  return true;
}

bool OutputFile::commit() {
  if (file_ == nullptr) {
    errno = EBADF;
    return false;
  }
  errno = 0;
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  int code = errno;
  const bool closed = std::fclose(file_) == 0;
  if (written && !closed) code = errno;
  file_ = nullptr;
  if (!written || !closed) {
    discard();
    errno = code;
    return false;
  }
  if (direct_) return true;
  int status = std::rename(temporary_.c_str(), target_.c_str());
#ifdef _WIN32
  // Windows refuses to rename onto an existing file.
  if (status != 0) {
    std::remove(target_.c_str());
    status = std::rename(temporary_.c_str(), target_.c_str());
  }
#endif
  if (status != 0) {
    code = errno;
    discard();
    errno = code;
    return false;
  }
  temporary_.clear();
  return true;
}

std::string describe_errno(int code) {
  return code != 0 ? std::strerror(code) : "unknown error";
}

// One fwrite of the whole text: a short count (a full disk) leaves the stream
// in error, which commit() reports with the target kept as it was.
void write_file(const std::string& path, const char* data, std::size_t size) {
  const auto fail = [&path](int code) {
    throw std::runtime_error("cannot write " + path + ": " + describe_errno(code));
  };
  OutputFile file;
  errno = 0;
  if (!file.open(path)) fail(errno);
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, size, file.get()) != size) {
    const int code = errno != 0 ? errno : ENOSPC;
    file.discard();
    fail(code);
  }
  errno = 0;
  if (!file.commit()) fail(errno);
}

void OutputFile::discard() {
  const int code = errno;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  direct_ = false;
  errno = code;
}

}  // namespace tavex
