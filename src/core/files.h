// File helpers: the trailing directory separator, and opening files with a success result
// instead of an error. Files are closed by their owner, or when the object goes away.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace drav {

// The directory separator of this platform.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

void AddTrailingSeparator(std::string& path);
std::string WithTrailingSeparator(std::string path);
bool FileExists(const std::string& name);
// The system's wording of the error of the last call that failed (errno), as strerror gives
// it.
std::string SystemErrorText();
// Why the file of that name cannot be read, as the system words it ("No such file or
// directory", "Is a directory"); empty when its first byte (if any) can be read.
std::string UnreadableReason(const std::string& name);
// Why the directory of that name cannot take new files, as the system words it ("No such
// file or directory", "Not a directory", "Permission denied"); empty when it can.
std::string UnwritableDirectoryReason(const std::string& name);
// The name of a file being written in place of another: the file of that name is removed
// when the guard goes away, unless it was kept, so that work ended half-way (a failure, or a
// peer gone while its work waited) leaves no file behind.
class TemporaryFileGuard {
 public:
  explicit TemporaryFileGuard(std::string path) : path_(std::move(path)) {}
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
  ~TemporaryFileGuard();
  const std::string& Path() const { return path_; }
  // The file has its final form (or its final name): it stays.
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};
// Size in bytes of the regular file of that name, or -1 when there is none.
std::int64_t FileSizeOf(const std::string& name);
// What tells one state of a file from another without reading it: which file it is (device
// and inode, so a file renamed into its place is another), its size and when it was last
// modified. A missing file has size -1 and zeros elsewhere.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modifiedNs = 0;  // nanoseconds since 1970, on the system's real-time clock
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOfFile(const std::string& name);
// Whether a reading of the file that began at readAt (nanoseconds on the clock of the stamp's
// time) saw every write that leaves the stamp as it is. A write changes the modification
// time unless it comes within one step of the file system's clock after the one before, so
// a reading that began well after that step saw them all: two seconds after a time in whole
// seconds (the step of file systems that keep no finer times; two seconds on FAT), a fifth
// of a second after a finer one.
bool StampSettledAt(const FileStamp& stamp, std::int64_t readAt);
struct ByteFile;
// The stamp of an open file, as StampOfFile gives it for the name it was opened by while no
// other file took that name; a file not open has the stamp of a missing one.
FileStamp StampOfOpenFile(const ByteFile& file);
// Whether the file of that name is a symbolic link, or a file of more names than one (a hard
// link): a file that may be changed through a name in another directory.
bool IsLinkedFile(const std::string& name);
// Nanoseconds since 1970 on the real-time clock that file times are kept on.
std::int64_t FileClockNow();
using FileClock = std::int64_t (*)();
// The full path of a file or directory name, expanded against the current directory and
// with "." and ".." steps resolved (links are not followed); the empty name stays empty.
std::string ExpandFullPath(const std::string& path);

struct ReadBlocks;

// A binary file opened for block reads at given offsets: positioned reads on the system's
// descriptor, without buffering of its own unless ReadInBlocks gave it blocks.
struct ByteFile {
  int descriptor = -1;
  std::unique_ptr<ReadBlocks> blocks;
  ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();
};
// From now until the file is closed, its small reads come from two blocks of it that grow
// as the reads go on (one may stay at the file's head while the other walks through it),
// and its size is the one first asked for: for a file held open for one job that walks many
// records, which then reads what the file held when the job read it. Reads larger than
// half a block go to the file directly.
void ReadInBlocks(ByteFile& file);
inline constexpr std::size_t FirstReadBlock = 1024;
inline constexpr std::size_t LargestReadBlock = 256 * 1024;
// Opens the file for reading only, while other processes may read and write it too.
bool OpenSharedRead(ByteFile& file, const std::string& name);
bool IsByteFileOpen(const ByteFile& file);
void CloseByteFile(ByteFile& file);
// Size of the open file in bytes, or -1.
std::int64_t ByteFileSize(ByteFile& file);
// Reads up to count bytes at offset; gives the number of bytes read (short at the end).
std::size_t ReadBytesAt(ByteFile& file, std::uint64_t offset, void* buffer, std::size_t count);
// Opens a new file without a name in the directory, for reading and writing, that goes away
// with its descriptor: scratch data that no other process sees and no crash leaves behind.
// Gives why it cannot be had, as the system words it; empty when it is open.
std::string OpenScratchFile(ByteFile& file, const std::string& directory);
// Writes all count bytes at offset; false when they could not all be written.
bool WriteBytesAt(ByteFile& file, std::uint64_t offset, const void* buffer, std::size_t count);
// Opens the named file for reading and writing, made when missing (readable by the owner
// only), and takes it for this descriptor alone: false when it cannot be opened, or when
// another descriptor, of this process or another, holds it.
bool OpenOwnFile(ByteFile& file, const std::string& name);
// Replaces the named file by one of these pieces of bytes, one after another, written under
// a temporary name beside it
// and renamed, so that readers meet the old file or the new one whole. It is not synced,
// so that callers do not wait for the disk: after a crash of the system the file may be the
// old one, the new one, or torn, which those who read it must tell (by a digest). Gives
// why it failed, as the system words it; empty when it is done.
std::string ReplaceFileWith(const std::string& name, const std::vector<std::string_view>& pieces);

// A text file read or written line by line.
struct TextFile {
  std::FILE* handle = nullptr;
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};
bool OpenTextRead(TextFile& file, const std::string& name);
bool OpenTextWrite(TextFile& file, const std::string& name);
bool OpenTextAppend(TextFile& file, const std::string& name);
// Reads the next line without its end (LF or CR LF); false at the end of the file.
bool ReadTextLine(TextFile& file, std::string& line);
// Writes the text and CR LF; false on a write error.
bool WriteTextLine(TextFile& file, const std::string& text);
// Closes the file; false when a buffered write failed.
bool CloseTextFile(TextFile& file);

}  // namespace drav
