// The area list read from areas.bbs: one area per usable echo area line (tag, base path and
// base kind), as an immutable snapshot that a reload replaces whole, and the look-ups by tag.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace drav {

// 'J' for a JAM base, 'S' for a Squish base, 'M' for a directory of stored messages (N.msg).
using BaseKind = char;

struct Area {
  std::string tag;   // upper case
  std::string path;  // the base's path without extension (a directory's path), as areas.bbs
                     // writes it
  BaseKind kind = 'J';
  bool operator==(const Area&) const = default;
};

// The areas in the order of areas.bbs; a tag may appear more than once, and look-ups find
// the first area with it.
class AreaList {
 public:
  AreaList() = default;
  explicit AreaList(std::vector<Area> areas);

  const std::vector<Area>& Areas() const { return areas_; }
  std::size_t size() const { return areas_.size(); }
  bool empty() const { return areas_.empty(); }

  // The first area with the tag (compared in upper case); null when there is none.
  const Area* Find(std::string_view tag) const;
  // The base path of the first area with the tag; empty when there is none.
  std::string PathOf(std::string_view tag) const;
  // The base kind of the first area with the tag; for an unknown tag the kind of the first
  // area, and 'J' when the list is empty.
  BaseKind KindOf(std::string_view tag) const;

 private:
  std::vector<Area> areas_;
  std::unordered_map<std::string, std::size_t> firstWithTag_;
};

// What commands hold of the list while they run: a reload meanwhile replaces the snapshot in
// force, never the one a command reads.
using AreaListSnapshot = std::shared_ptr<const AreaList>;

// Reads every area line of areas.bbs ("!" JAM or "$" Squish and the base path, or the path
// of a directory of stored messages alone; then the tag) into areas, whether its base exists
// or not; lines that begin with ";" are comments, and a first line that names no JAM or
// Squish base names the system. False when the file cannot be read.
bool ReadAreaLines(const std::string& areasBbsPath, std::vector<Area>& areas);
// True when the index file of the area's base (.jdx for JAM) or its data file (.sqd for
// Squish) exists, of either kind, as an area of the list needs; for a directory of stored
// messages, when the directory can be read.
bool BaseFilesExist(const Area& area);
// The areas of the area lines whose base files exist.
AreaList UsableAreas(const std::vector<Area>& lines);
// Reads areas.bbs: each area line whose base files exist. A file that cannot be read gives
// an empty list.
AreaList LoadAreaList(const std::string& areasBbsPath);

}  // namespace drav
