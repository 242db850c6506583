// A watch over directories for changes of the files they hold (the system's inotify): what
// changed since the last look, read without waiting, so that nobody has to stat each file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace drav {

// One change the system told of in a watched directory.
struct DirectoryChange {
  int watch = -1;         // the directory's watch, as DirectoryWatch::Add gave it
  std::string name;       // the file in the directory that changed; empty for the directory itself
  bool watchEnded = false;  // the directory was removed, moved away or unmounted: its watch tells no more
};

struct DirectoryChanges {
  std::vector<DirectoryChange> changes;
  // Changes went untold: the system's queue of them overflowed, or it could not be read.
  bool lost = false;
};

// A watch is told of every change made through this system to a file of a watched directory:
// written, truncated, its attributes or times set, created, removed, renamed into or out of
// it. A change is queued by the system as the call that made it returns, so a change made
// before Drain is among those it gives. Not told: writes through a memory mapping, changes
// made by other machines to a network file system (Add watches no directory on one), and a
// file changed through a name in another directory (a hard link, the target of a symbolic
// link).
class DirectoryWatch {
 public:
  DirectoryWatch() = default;
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;
  DirectoryWatch(DirectoryWatch&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  DirectoryWatch& operator=(DirectoryWatch&& other) noexcept;
  ~DirectoryWatch();

  // Begins a watch of no directory yet, in place of one open before; false when the system
  // gives none (its limit of watches per user reached, or none on this system).
  bool Open();
  bool IsOpen() const { return descriptor_ >= 0; }
  // Ends the watch of every directory.
  void Close();
  // Watches the directory (a link to one watches the directory it names) and gives its watch,
  // the same for every name of one directory; -1 when it is not watched: missing, not a
  // directory, on a network file system, or the system's limit of watched directories reached.
  int Add(const std::string& directory);
  // Ends the watch of one directory.
  void Remove(int watch);
  // The changes queued since the last call, without waiting for more.
  DirectoryChanges Drain();

 private:
  int descriptor_ = -1;
};

}  // namespace drav
