// Which areas of a list may have changed since the last look, as a watch over the directories
// that hold their bases tells it, so that finding them costs no stat of every area's files.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/directory_watch.h"
#include "msgbase/area_list.h"

namespace drav {

// The areas a watch told of, by their places in the list.
struct ToldAreas {
  std::vector<std::uint32_t> places;  // each once, in the list's order
  bool lost = false;  // the watch lost changes: any area may have changed
};

// Follows the bases of one area list through a DirectoryWatch on the directories that hold
// their files: those of the files an area's Message-ID index is stamped by (.jhr and .jdx of
// a JAM base, .sqd and .sqi of a Squish base) and a directory of stored messages itself.
// Areas whose changes it cannot tell (their directory not watched, a base file reached
// through a symbolic link or a hard link, or no watch at all) are Untold: their owner checks
// them by their stamps.
class AreaChanges {
 public:
  // Follows the areas of the list in place of those before; the watch of its own is opened,
  // and the directories watched, by WatchAll.
  void Follow(const AreaList& areas);
  // Ends the watch and forgets the list.
  void Stop();
  // Drops what the watch told so far and watches each directory anew, as it is now: one made
  // since, or put in the place of the one watched under its name, is watched from now on
  // (and the watch opened, when it is not open yet). The caller checks every area after it,
  // which sees every change the dropped ones told.
  void WatchAll();
  // The areas the watch told of since the last call (or WatchAll).
  ToldAreas Told();
  // The places of the areas whose changes the watch cannot tell, in the list's order: every
  // area when no watch could be had.
  const std::vector<std::uint32_t>& Untold();

 private:
  struct Directory {
    std::string path;
    int watch = -1;  // -1 while not watched
    // The places of the areas whose base files of that name it holds.
    std::unordered_map<std::string, std::vector<std::uint32_t>> byName;
    std::vector<std::uint32_t> whole;  // the places of the stored-message directories it is
  };
  struct Followed {
    std::uint32_t directory = 0;
    std::vector<std::string> files;  // the base files whose changes count
    bool linked = false;             // one of them is a link, whose changes the watch misses
  };
  std::uint32_t DirectoryNumber(const std::string& path);
  void EndWatch(int watch, std::vector<std::uint32_t>& told);
  void CheckLinks(std::uint32_t place);

  DirectoryWatch watch_;
  std::vector<Directory> directories_;
  std::unordered_map<std::string, std::uint32_t> directoryByPath_;
  std::unordered_map<int, std::vector<std::uint32_t>> directoriesByWatch_;
  std::vector<Followed> areas_;  // by place in the list
  std::vector<std::uint32_t> untold_;
  bool untoldStale_ = true;
};

}  // namespace drav
