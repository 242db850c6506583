// The area list: areas.bbs read into the tag-and-path entries and their base kinds, and the
// look-ups of an area's base path and kind by its tag.
#include "msgbase/area_list.h"

#include <algorithm>
#include <string_view>

#include "core/files.h"
#include "core/settings.h"
#include "core/text_fields.h"

namespace drav {

std::vector<std::string> AreaList;
std::vector<std::string> AreaKinds;

namespace {

// Counts the loads of the list, so that a walk notices a reload under it.
std::uint64_t AreaListLoads = 0;

}  // namespace

namespace {

// The area line's entry, when its base exists: tag (upper case), TAB, path (as written).
void AddAreaLine(const std::string& trimmed) {
  const char prefix = trimmed[0];
  if (prefix != '!' && prefix != '$') return;
  const std::string_view rest = std::string_view(trimmed).substr(1);
  const CharSet blanks(" \t");
  const std::string path = ExtractField(1, rest, blanks);
  const std::string tag = UpperAscii(ExtractField(2, rest, blanks));
  if (!FileExists(path + ".jdx") && !FileExists(path + ".sqd")) return;
  AreaList.push_back(tag + '\t' + path);
  AreaKinds.push_back(prefix == '!' ? "J" : "S");
}

// Whether the entry's tag is the tag, compared in place: a listing looks up every area by its
// tag, so this runs for every pair of areas. Tags often differ only at their end.
bool HasTag(const std::string& entry, std::string_view tag) {
  return entry.size() > tag.size() && entry[tag.size()] == '\t' && entry[tag.size() - 1] == tag.back() &&
         std::string_view(entry).substr(0, tag.size()) == tag;
}

// The index of the first entry whose tag is the name (in upper case), or -1.
std::ptrdiff_t FindArea(const std::string& name) {
  const std::string tag = UpperAscii(name);
  if (tag.empty()) return -1;
  for (std::size_t i = 0; i < AreaList.size(); ++i)
    if (HasTag(AreaList[i], tag)) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

}  // namespace

void LoadAreaList() {
  ++AreaListLoads;
  AreaList.clear();
  AreaKinds.clear();
  TextFile file;
  if (!OpenTextRead(file, Settings.AreasBbsPath)) return;
  std::string line;
  while (ReadTextLine(file, line)) {
    const std::string trimmed = TrimControls(line);
    if (trimmed.size() >= 2) AddAreaLine(trimmed);
  }
  CloseTextFile(file);
}

std::string AreaTag(const std::string& entry) { return entry.substr(0, entry.find('\t')); }

namespace {

std::string EntryPath(const std::string& entry) { return entry.substr(entry.find('\t') + 1); }

}  // namespace

std::string FindAreaPath(const std::string& tag) {
  const std::ptrdiff_t i = FindArea(tag);
  if (i < 0) return std::string();
  return EntryPath(AreaList[static_cast<std::size_t>(i)]);
}

namespace {

// Starts a walk's notes at index: the tags of the entries before it, in the list as it is now.
void StartWalkAt(AreaWalk& walk, std::size_t index) {
  walk.seenTags.clear();
  walk.listLoad = AreaListLoads;
  walk.next = std::min(index, AreaList.size());
  for (std::size_t i = 0; i < walk.next; ++i) walk.seenTags.insert(AreaTag(AreaList[i]));
}

}  // namespace

std::string WalkAreaPath(AreaWalk& walk, std::size_t index, const std::string& tag) {
  if (walk.listLoad != AreaListLoads || walk.next != index) StartWalkAt(walk, index);
  if (index >= AreaList.size()) return FindAreaPath(tag);
  const bool firstWithTag = walk.seenTags.insert(AreaTag(AreaList[index])).second;
  walk.next = index + 1;
  const bool ownEntry = !tag.empty() && UpperAscii(tag) == tag && HasTag(AreaList[index], tag);
  if (!firstWithTag || !ownEntry) return FindAreaPath(tag);
  return EntryPath(AreaList[index]);
}

char GroupBaseKind(const std::string& name) {
  if (AreaKinds.empty()) return 'J';
  const std::ptrdiff_t found = FindArea(name);
  const std::size_t i = found < 0 || static_cast<std::size_t>(found) >= AreaKinds.size() ? 0 : static_cast<std::size_t>(found);
  return AreaKinds[i] == "J" ? 'J' : 'S';
}

}  // namespace drav
