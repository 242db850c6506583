// The directory watch on Linux inotify: one descriptor read without blocking, its events
// taken apart within the bytes read.
#include "core/directory_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drav {

namespace {

// The file systems whose files other machines change too, unseen by this system's watch
// (statfs(2) f_type values).
bool OnNetworkFileSystem(const std::string& directory) {
  struct statfs status {};
  if (::statfs(directory.c_str(), &status) != 0) return false;
  switch (static_cast<std::uint32_t>(status.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE (sshfs and the like)
    case 0x00C36400u:  // Ceph
    case 0x01021997u:  // 9P
    case 0x5346414Fu:  // AFS
    case 0x6B414653u:  // kAFS
    case 0x73757245u:  // Coda
    case 0x7461636Fu:  // OCFS2
    case 0x01161970u:  // GFS2
    case 0x0BD00BD0u:  // Lustre
    case 0x786F4256u:  // VirtualBox shared folders
      return true;
    default:
      return false;
  }
}

constexpr std::uint32_t WatchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM |
                                        IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Ends a directory's watch: the system drops it (IN_IGNORED after the directory went or the
// watch was removed), or the directory is no longer where it was watched by its name.
constexpr std::uint32_t EndingEvents = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

DirectoryWatch::~DirectoryWatch() { Close(); }

DirectoryWatch& DirectoryWatch::operator=(DirectoryWatch&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

bool DirectoryWatch::Open() {
  Close();
  descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return descriptor_ >= 0;
}

void DirectoryWatch::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int DirectoryWatch::Add(const std::string& directory) {
  if (descriptor_ < 0 || directory.empty() || OnNetworkFileSystem(directory)) return -1;
  return ::inotify_add_watch(descriptor_, directory.c_str(), WatchedEvents);
}

void DirectoryWatch::Remove(int watch) {
  if (descriptor_ >= 0 && watch >= 0) ::inotify_rm_watch(descriptor_, watch);
}

DirectoryChanges DirectoryWatch::Drain() {
  DirectoryChanges drained;
  if (descriptor_ < 0) {
    drained.lost = true;
    return drained;
  }
  // Room for many events at once; one event with the longest name fits many times over.
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) drained.lost = true;
      return drained;
    }
    if (got == 0) {
      drained.lost = true;
      return drained;
    }
    const std::size_t size = static_cast<std::size_t>(got);
    for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const std::size_t nameAt = at + sizeof(inotify_event);
      if (event.len > size - nameAt) {
        drained.lost = true;
        return drained;
      }
      at = nameAt + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        drained.lost = true;
        continue;
      }
      DirectoryChange change;
      change.watch = event.wd;
      // The name is padded with NULs up to its length.
      change.name.assign(buffer + nameAt, ::strnlen(buffer + nameAt, event.len));
      change.watchEnded = (event.mask & EndingEvents) != 0;
      // A directory moved away stays watched by the system where it went: that watch tells
      // nothing of the name it was watched by, and goes.
      if ((event.mask & IN_MOVE_SELF) != 0) Remove(event.wd);
      drained.changes.push_back(std::move(change));
    }
  }
}

}  // namespace drav
