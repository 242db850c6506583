// The watch over the bases of the area list while the service runs: a base whose files
// changed is checked again, and what is wrong with it (missing, unreadable, damaged) is
// logged once per base and change.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "msgbase/area_list.h"

namespace drav {

class BaseWatch {
 public:
  // Takes the area lines of a load, whose problems the load itself has told.
  void Watch(std::string areasBbsPath, std::vector<AreaFileLine> lines);
  // The problems not told yet: each base whose files changed since it was last looked at is
  // checked again; a problem is given when it differs from the one told last for that base.
  std::vector<std::string> NewProblems();

 private:
  struct Seen {
    std::array<FileStamp, 3> stamps;
    std::string told;  // the problems told last, empty when the base was sound
  };
  std::string areasBbsPath_;
  std::vector<AreaFileLine> lines_;
  std::unordered_map<std::string, Seen> seen_;  // by base path
};

}  // namespace drav
