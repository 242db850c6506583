// File helpers: the trailing directory separator, byte files on the system's descriptors
// and text files on the C library's buffered files, with a success result instead of an error.
#include "core/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <algorithm>
#include <cstring>
#include <vector>
#include <filesystem>
#include <system_error>

namespace drav {

namespace {

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

bool OpenHandle(std::FILE*& handle, const std::string& name, const char* mode) {
  handle = std::fopen(name.c_str(), mode);
  return handle != nullptr;
}

void CloseHandle(std::FILE*& handle) {
  if (handle != nullptr) std::fclose(handle);
  handle = nullptr;
}

}  // namespace

void AddTrailingSeparator(std::string& path) {
  if (!path.empty() && !EndsInSeparator(path)) path += PathSeparator;
}

std::string WithTrailingSeparator(std::string path) {
  AddTrailingSeparator(path);
  return path;
}

TemporaryFileGuard::~TemporaryFileGuard() {
  if (!kept_) ::unlink(path_.c_str());
}

bool FileExists(const std::string& name) {
  return FileSizeOf(name) >= 0;
}

std::string SystemErrorText() { return std::strerror(errno); }

std::string UnreadableReason(const std::string& name) {
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::strerror(errno);
  char byte = 0;
  const ssize_t got = ::read(descriptor, &byte, 1);
  const int readError = errno;
  ::close(descriptor);
  return got < 0 ? std::strerror(readError) : std::string();
}

std::string UnwritableDirectoryReason(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  if (::access(name.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

std::int64_t FileSizeOf(const std::string& name) {
  struct stat status {};
  if (name.empty() || ::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

namespace {

FileStamp StampOfStatus(const struct stat& status) {
  return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                   static_cast<std::int64_t>(status.st_size),
                   static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

}  // namespace

bool StampSettledAt(const FileStamp& stamp, std::int64_t readAt) {
  constexpr std::int64_t second = 1'000'000'000;
  const std::int64_t step = stamp.modifiedNs % second == 0 ? 2 * second : second / 5;
  return stamp.modifiedNs < readAt - step;
}

FileStamp StampOfFile(const std::string& name) {
  struct stat status {};
  if (name.empty() || ::stat(name.c_str(), &status) != 0) return {};
  return StampOfStatus(status);
}

bool IsLinkedFile(const std::string& name) {
  struct stat status {};
  if (name.empty() || ::lstat(name.c_str(), &status) != 0) return false;
  return S_ISLNK(status.st_mode) || (!S_ISDIR(status.st_mode) && status.st_nlink > 1);
}

FileStamp StampOfOpenFile(const ByteFile& file) {
  struct stat status {};
  if (file.descriptor < 0 || ::fstat(file.descriptor, &status) != 0) return {};
  return StampOfStatus(status);
}

std::int64_t FileClockNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string ExpandFullPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  return full.lexically_normal().string();
}

namespace {

std::int64_t DescriptorSize(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

std::size_t ReadDescriptorAt(int descriptor, std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  // A positioned read may give less than asked before the end; it goes on until the end.
  auto* into = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(INT64_MAX)) break;
    const ssize_t got = ::pread(descriptor, into + done, count - done, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

// The two blocks of a file read in blocks, and its size once asked for.
struct ReadBlocks {
  struct Block {
    bool filled = false;
    bool toEnd = false;  // the file ended inside the block when it was read
    std::uint64_t at = 0;
    std::vector<unsigned char> bytes;
    std::uint64_t lastUse = 0;

    bool Holds(std::uint64_t offset, std::size_t count) const {
      if (!filled || offset < at) return false;
      const std::uint64_t end = at + bytes.size();
      return offset + count <= end || (toEnd && offset <= end);
    }
  };

  Block blocks[2];
  std::int64_t size = -2;  // -2 until asked for
  std::size_t nextSize = FirstReadBlock;  // each fill reads twice as much as the one before
  std::uint64_t reads = 0;

  std::size_t ReadAt(int descriptor, std::uint64_t offset, void* buffer, std::size_t count) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    if (count > LargestReadBlock / 2) return ReadDescriptorAt(descriptor, offset, buffer, count);
    ++reads;
    for (Block& block : blocks) {
      if (block.Holds(offset, count)) return CopyOut(block, offset, buffer, count);
    }
    Block& block = BlockToRefill(offset);
    const std::size_t want = std::max(nextSize, count);
    nextSize = std::min(nextSize * 2, LargestReadBlock);
    block.bytes.resize(want);
    block.bytes.resize(ReadDescriptorAt(descriptor, offset, block.bytes.data(), want));
    block.filled = true;
    block.toEnd = block.bytes.size() < want;
    block.at = offset;
    return CopyOut(block, offset, buffer, count);
  }

  // An empty block, else the one the reads go on from (the nearest below the offset), else
  // the one used longest ago.
  Block& BlockToRefill(std::uint64_t offset) {
    for (Block& block : blocks) {
      if (!block.filled) return block;
    }
    Block* below = nullptr;
    for (Block& block : blocks) {
      if (block.at <= offset && (below == nullptr || block.at > below->at)) below = &block;
    }
    if (below != nullptr) return *below;
    return blocks[0].lastUse <= blocks[1].lastUse ? blocks[0] : blocks[1];
  }

  std::size_t CopyOut(Block& block, std::uint64_t offset, void* buffer, std::size_t count) {
    block.lastUse = reads;
    const std::size_t from = static_cast<std::size_t>(offset - block.at);
    const std::size_t n = std::min(count, block.bytes.size() - from);
    if (n > 0) std::memcpy(buffer, block.bytes.data() + from, n);
    return n;
  }
};

ByteFile::ByteFile() = default;

ByteFile::~ByteFile() { CloseByteFile(*this); }

bool OpenSharedRead(ByteFile& file, const std::string& name) {
  // Sharing needs nothing here: POSIX never locks a file against other processes.
  CloseByteFile(file);
  do {
    file.descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (file.descriptor < 0 && errno == EINTR);
  return file.descriptor >= 0;
}

bool IsByteFileOpen(const ByteFile& file) { return file.descriptor >= 0; }

void CloseByteFile(ByteFile& file) {
  if (file.descriptor >= 0) ::close(file.descriptor);
  file.descriptor = -1;
  file.blocks.reset();
}

void ReadInBlocks(ByteFile& file) {
  if (file.descriptor >= 0 && !file.blocks) file.blocks = std::make_unique<ReadBlocks>();
}

std::int64_t ByteFileSize(ByteFile& file) {
  if (file.descriptor < 0) return -1;
  if (!file.blocks) return DescriptorSize(file.descriptor);
  if (file.blocks->size == -2) file.blocks->size = DescriptorSize(file.descriptor);
  return file.blocks->size;
}

std::size_t ReadBytesAt(ByteFile& file, std::uint64_t offset, void* buffer, std::size_t count) {
  if (file.descriptor < 0 || count == 0) return 0;
  if (file.blocks) return file.blocks->ReadAt(file.descriptor, offset, buffer, count);
  return ReadDescriptorAt(file.descriptor, offset, buffer, count);
}

std::string OpenScratchFile(ByteFile& file, const std::string& directory) {
  CloseByteFile(file);
  const std::string where = directory.empty() ? std::string(".") : directory;
  do {
    file.descriptor = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (file.descriptor < 0 && errno == EINTR);
  if (file.descriptor >= 0) return {};
  // Not every file system has unnamed files: a named one, unlinked at once, serves as well.
  std::string name = WithTrailingSeparator(where) + "drav-scratch-XXXXXX";
  file.descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (file.descriptor < 0) return std::strerror(errno);
  ::unlink(name.c_str());
  return {};
}

bool OpenOwnFile(ByteFile& file, const std::string& name) {
  CloseByteFile(file);
  do {
    file.descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (file.descriptor < 0 && errno == EINTR);
  if (file.descriptor < 0) return false;
  if (::flock(file.descriptor, LOCK_EX | LOCK_NB) == 0) return true;
  CloseByteFile(file);
  return false;
}

std::string ReplaceFileWith(const std::string& name, const std::vector<std::string_view>& pieces) {
  TemporaryFileGuard temporary(name + ".tmp");
  ByteFile file;
  do {
    file.descriptor = ::open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (file.descriptor < 0 && errno == EINTR);
  if (file.descriptor < 0) return SystemErrorText();
  std::uint64_t at = 0;
  for (const std::string_view piece : pieces) {
    if (!WriteBytesAt(file, at, piece.data(), piece.size())) return SystemErrorText();
    at += piece.size();
  }
  CloseByteFile(file);
  if (std::rename(temporary.Path().c_str(), name.c_str()) != 0) return SystemErrorText();
  temporary.Keep();
  return {};
}

bool WriteBytesAt(ByteFile& file, std::uint64_t offset, const void* buffer, std::size_t count) {
  if (file.descriptor < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  const auto* from = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::pwrite(file.descriptor, from + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

TextFile::~TextFile() { CloseHandle(handle); }

bool OpenTextRead(TextFile& file, const std::string& name) {
  CloseHandle(file.handle);
  return OpenHandle(file.handle, name, "rb");
}

bool OpenTextWrite(TextFile& file, const std::string& name) {
  CloseHandle(file.handle);
  return OpenHandle(file.handle, name, "wb");
}

bool OpenTextAppend(TextFile& file, const std::string& name) {
  CloseHandle(file.handle);
  // "r+" never creates the file; the writes then go to its end.
  if (!OpenHandle(file.handle, name, "r+b")) return false;
  if (std::fseek(file.handle, 0, SEEK_END) != 0) {
    CloseHandle(file.handle);
    return false;
  }
  return true;
}

bool ReadTextLine(TextFile& file, std::string& line) {
  line.clear();
  if (file.handle == nullptr) return false;
  bool readAny = false;
  for (int c = std::fgetc(file.handle); c != EOF; c = std::fgetc(file.handle)) {
    readAny = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += static_cast<char>(c);
  }
  return readAny;
}

bool WriteTextLine(TextFile& file, const std::string& text) {
  if (file.handle == nullptr) return false;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.handle) != text.size()) {
    return false;
  }
  return std::fwrite("\r\n", 1, 2, file.handle) == 2;
}

bool CloseTextFile(TextFile& file) {
  if (file.handle == nullptr) return true;
  const bool flushed = std::fflush(file.handle) == 0;
  const bool closed = std::fclose(file.handle) == 0;
  file.handle = nullptr;
  return flushed && closed;
}

}  // namespace drav
