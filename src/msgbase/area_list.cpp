// The area list: areas.bbs read into areas with their tag, base path and kind, and the
// look-ups of an area by its tag through an index of the first area with each tag.
#include "msgbase/area_list.h"

#include "core/files.h"
#include "core/text_fields.h"

namespace drav {

namespace {

// The area of an area line, or why the line describes none. The first line of the file is
// its origin line unless it is an area line; a line starting with ";" is a comment.
AreaFileLine ReadAreaFileLine(int number, const std::string& trimmed) {
  AreaFileLine read{number, std::nullopt, {}};
  if (trimmed.empty() || trimmed[0] == ';') return read;
  const char prefix = trimmed[0];
  if (prefix != '!' && prefix != '$') {
    if (number > 1) read.unusable = "not an area line: it starts with neither \"!\" (JAM) nor \"$\" (Squish)";
    return read;
  }
  const std::string_view rest = std::string_view(trimmed).substr(1);
  const CharSet blanks(" \t");
  std::string path = ExtractField(1, rest, blanks);
  if (path.empty() || trimmed.size() < 2) {
    read.unusable = "no base path after \"" + std::string(1, prefix) + "\"";
    return read;
  }
  std::string tag = UpperAscii(ExtractField(2, rest, blanks));
  read.area = Area{std::move(tag), std::move(path), prefix == '!' ? 'J' : 'S'};
  return read;
}

}  // namespace

AreaList::AreaList(std::vector<Area> areas, BaseLookUp lookUp) : areas_(std::move(areas)), lookUp_(lookUp) {
  for (std::size_t i = 0; i < areas_.size(); ++i) firstWithTag_.emplace(areas_[i].tag, i);
}

const Area* AreaList::FirstWithTag(std::string_view tag) const {
  if (tag.empty()) return nullptr;
  const auto found = firstWithTag_.find(UpperAscii(tag));
  return found == firstWithTag_.end() ? nullptr : &areas_[found->second];
}

const Area* AreaList::Find(std::string_view tag) const {
  const Area* area = FirstWithTag(tag);
  return area != nullptr && Served(*area) ? area : nullptr;
}

bool AreaList::Served(const Area& area) const { return lookUp_ == BaseLookUp::Listed || BaseReadable(area); }

std::size_t AreaList::ServedCount() const {
  std::size_t count = 0;
  for (const Area& area : areas_) count += Served(area) ? 1 : 0;
  return count;
}

std::string AreaList::PathOf(std::string_view tag) const {
  const Area* area = Find(tag);
  return area == nullptr ? std::string() : area->path;
}

BaseKind AreaList::KindOf(std::string_view tag) const {
  if (areas_.empty()) return 'J';
  const Area* area = FirstWithTag(tag);
  return area == nullptr ? areas_.front().kind : area->kind;
}

bool ReadAreaFile(const std::string& areasBbsPath, std::vector<AreaFileLine>& lines) {
  TextFile file;
  if (!OpenTextRead(file, areasBbsPath)) return false;
  std::string line;
  for (int number = 1; ReadTextLine(file, line); ++number) {
    AreaFileLine read = ReadAreaFileLine(number, TrimControls(line));
    if (read.area || !read.unusable.empty()) lines.push_back(std::move(read));
  }
  CloseTextFile(file);
  return true;
}

bool ReadAreaLines(const std::string& areasBbsPath, std::vector<Area>& areas) {
  std::vector<AreaFileLine> lines;
  if (!ReadAreaFile(areasBbsPath, lines)) return false;
  for (AreaFileLine& line : lines) {
    if (line.area) areas.push_back(std::move(*line.area));
  }
  return true;
}

bool BaseFilesExist(const Area& area) {
  return FileExists(area.path + ".jdx") || FileExists(area.path + ".sqd");
}

bool BaseReadable(const Area& area) {
  return BaseFilesExist(area) && UnreadableReason(area.path + (area.kind == 'J' ? ".jhr" : ".sqd")).empty();
}

AreaList UsableAreas(const std::vector<Area>& lines) {
  std::vector<Area> areas;
  for (const Area& area : lines) {
    if (BaseFilesExist(area)) areas.push_back(area);
  }
  return AreaList(std::move(areas));
}

AreaList LoadAreaList(const std::string& areasBbsPath) {
  std::vector<Area> lines;
  ReadAreaLines(areasBbsPath, lines);
  return UsableAreas(lines);
}

}  // namespace drav
