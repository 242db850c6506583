// Listing a directory of stored messages: the names that are message numbers, each file's
// stamp, and the digest of them all that tells a tosser's change.
#include "msgbase/msg_dir_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/digest.h"
#include "msgbase/base_records.h"

namespace drav {

namespace {

// The number a file name gives: digits, then ".msg" in any letter case; 0 for any other
// name and for numbers outside 1 to HighestMsgFileNumber.
std::int32_t NumberOfName(const std::string& name) {
  constexpr std::size_t extension = 4;
  if (name.size() <= extension || name.size() > extension + 10) return 0;
  const std::string_view tail = std::string_view(name).substr(name.size() - extension);
  if (tail[0] != '.' || (tail[1] | 0x20) != 'm' || (tail[2] | 0x20) != 's' || (tail[3] | 0x20) != 'g') return 0;
  std::int64_t number = 0;
  for (std::size_t i = 0; i < name.size() - extension; ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
    if (number > HighestMsgFileNumber) return 0;
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace

std::string MsgFilePath(const std::string& directory, const MsgFileEntry& file) {
  return WithTrailingSeparator(directory) + file.name;
}

bool IsReadableDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::error_code failed;
  const std::filesystem::directory_iterator entries(path, failed);
  return !failed;
}

MsgDirListing ListMsgDir(const std::string& path) {
  namespace fs = std::filesystem;
  MsgDirListing listing;
  listing.made = true;
  if (path.empty()) return listing;
  listing.directory = StampOfFile(path);
  std::error_code failed;
  fs::directory_iterator entries(path, failed);
  if (failed) return listing;
  listing.readable = true;
  // The walk steps with an error code: a directory that fails half-way ends the listing
  // there, and no exception leaves the reader.
  for (; entries != fs::directory_iterator(); entries.increment(failed)) {
    if (failed) break;
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    const std::int32_t number = NumberOfName(name);
    if (number == 0) continue;
    // Only a regular file itself: a link may lead to a device, a pipe or another directory.
    std::error_code statFailed;
    if (entry.symlink_status(statFailed).type() != fs::file_type::regular || statFailed) continue;
    MsgFileEntry file{number, name, {}};
    file.stamp = StampOfFile(MsgFilePath(path, file));
    if (file.stamp.size < static_cast<std::int64_t>(MsgHeaderSize)) continue;  // no message in it
    listing.files.push_back(std::move(file));
  }
  std::sort(listing.files.begin(), listing.files.end(), [](const MsgFileEntry& a, const MsgFileEntry& b) {
    return a.number != b.number ? a.number < b.number : a.name < b.name;
  });
  listing.files.erase(std::unique(listing.files.begin(), listing.files.end(),
                                  [](const MsgFileEntry& a, const MsgFileEntry& b) { return a.number == b.number; }),
                      listing.files.end());
  std::uint64_t digest = 0;
  std::int64_t latest = 0;
  for (const MsgFileEntry& file : listing.files) {
    const std::int64_t fields[] = {file.number, static_cast<std::int64_t>(file.stamp.device),
                                   static_cast<std::int64_t>(file.stamp.inode), file.stamp.size, file.stamp.modifiedNs};
    digest = DigestOf(fields, sizeof fields, digest);
    latest = std::max(latest, file.stamp.modifiedNs);
  }
  listing.contents = FileStamp{0, digest, static_cast<std::int64_t>(listing.files.size()), latest};
  return listing;
}

const MsgFileEntry* FindMsgFile(const MsgDirListing& listing, std::int32_t number) {
  const auto found = std::lower_bound(listing.files.begin(), listing.files.end(), number,
                                      [](const MsgFileEntry& file, std::int32_t n) { return file.number < n; });
  return found == listing.files.end() || found->number != number ? nullptr : &*found;
}

}  // namespace drav
