// The area list: areas.bbs read into areas with their tag, base path and kind, the look-ups
// of an area by its tag through an index of the first area with each tag, and by served name.
#include "msgbase/area_list.h"

#include "core/files.h"
#include "core/text_fields.h"
#include "msgbase/msg_dir_listing.h"

namespace drav {

namespace {

// The kind of base an area line's first character names: "!" JAM, "$" Squish, and a path
// without either a directory of stored messages; 0 for a comment (";").
BaseKind KindOfLine(char first) {
  if (first == '!') return 'J';
  if (first == '$') return 'S';
  return first == ';' ? 0 : 'M';
}

// The area of a line of areas.bbs, or why the line describes none. Blank lines and comments
// describe none, and neither does the first line of the file when it names no JAM or Squish
// base: it names the system ("origin ! sysop").
AreaFileLine ReadAreaFileLine(int number, const std::string& trimmed) {
  AreaFileLine read{number, std::nullopt, {}};
  if (trimmed.empty()) return read;
  const BaseKind kind = KindOfLine(trimmed[0]);
  if (kind == 0 || (kind == 'M' && number == 1)) return read;
  const std::string_view rest = std::string_view(trimmed).substr(kind == 'M' ? 0 : 1);
  const CharSet blanks(" \t");
  std::string path = ExtractField(1, rest, blanks);
  if (path.empty()) {
    read.unusable = "no base path after \"" + std::string(1, trimmed[0]) + "\"";
    return read;
  }
  std::string tag = UpperAscii(ExtractField(2, rest, blanks));
  read.area = Area{std::move(tag), std::move(path), kind};
  return read;
}

}  // namespace

AreaList::AreaList(std::vector<Area> areas, GroupNaming naming, BaseLookUp lookUp, std::optional<NetmailBase> netmail)
    : areas_(std::move(areas)), naming_(std::move(naming)), lookUp_(lookUp), netmail_(std::move(netmail)) {
  if (netmail_) {
    std::erase_if(areas_, [this](const Area& area) {
      return area.path == netmail_->area.path || SameIgnoringCase(NameOf(area), netmail_->name);
    });
  }
  for (std::size_t i = 0; i < areas_.size(); ++i) firstWithTag_.emplace(areas_[i].tag, i);
}

const Area* AreaList::FirstWithTag(std::string_view tag) const {
  if (tag.empty()) return nullptr;
  if (netmail_ && tag == NetmailTag) return &netmail_->area;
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

const Area* AreaList::FindByName(std::string_view name) const {
  if (netmail_ && SameIgnoringCase(name, netmail_->name)) return Netmail();
  const std::string_view prefix = naming_.prefix;
  if (!StartsIgnoringCase(name, prefix)) return nullptr;
  // Served names differ from their tags only by the prefix and in case, and tags are found in
  // either case.
  return Find(name.substr(prefix.size()));
}

const Area* AreaList::FindPosted(std::string_view name) const {
  const Area* area = FindByName(name);
  // The netmail group's name never falls back to an echo area's tag, also while its base is
  // away.
  if (area != nullptr || (netmail_ && SameIgnoringCase(name, netmail_->name))) return area;
  return Find(name);
}

std::string AreaList::NameOfTag(std::string_view tag) const {
  return netmail_ && tag == NetmailTag ? netmail_->name : ServedGroupName(naming_, tag);
}

const Area* AreaList::Netmail() const {
  return netmail_ && Served(netmail_->area) ? &netmail_->area : nullptr;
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
  if (area.kind == 'M') return IsReadableDirectory(area.path);
  return FileExists(area.path + ".jdx") || FileExists(area.path + ".sqd");
}

bool BaseReadable(const Area& area) {
  if (!BaseFilesExist(area)) return false;
  // A directory of stored messages can be read once it can be listed.
  return area.kind == 'M' || UnreadableReason(area.path + (area.kind == 'J' ? ".jhr" : ".sqd")).empty();
}

std::optional<NetmailBase> NetmailBaseOf(std::string_view netmailArea, std::string_view groupName) {
  const std::string trimmed = TrimControls(netmailArea);
  if (trimmed.empty()) return std::nullopt;
  const BaseKind kind = trimmed[0] == '!' || trimmed[0] == '$' ? KindOfLine(trimmed[0]) : 'M';
  std::string path = TrimControls(std::string_view(trimmed).substr(kind == 'M' ? 0 : 1));
  if (path.empty()) return std::nullopt;
  return NetmailBase{Area{NetmailTag, std::move(path), kind}, std::string(groupName)};
}

std::string NetmailGroupFault(std::string_view name) {
  // A newsgroup name is a prefix that does not end in a dot.
  const bool isName = !name.empty() && name.back() != '.' && GroupPrefixFault(name).empty();
  return isName ? "" : "is no newsgroup name (letters, digits, + - _ and dots between them)";
}

std::optional<NetmailBase> NetmailBaseOf(const SettingsRecord& settings) {
  const bool usable = NetmailGroupFault(settings.NetmailGroup).empty();
  return NetmailBaseOf(settings.NetmailArea, usable ? std::string_view(settings.NetmailGroup) : "NETMAIL");
}

AreaList UsableAreas(const std::vector<Area>& lines, const GroupNaming& naming) {
  std::vector<Area> areas;
  for (const Area& area : lines) {
    if (BaseFilesExist(area)) areas.push_back(area);
  }
  return AreaList(std::move(areas), naming);
}

AreaList LoadAreaList(const std::string& areasBbsPath, const GroupNaming& naming) {
  std::vector<Area> lines;
  ReadAreaLines(areasBbsPath, lines);
  return UsableAreas(lines, naming);
}

namespace {

// A character of a part of a newsgroup name.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '_';
}

}  // namespace

std::string GroupPrefixFault(std::string_view prefix) {
  bool partBegun = false;
  for (const char c : prefix) {
    if (c == '.' && partBegun) {
      partBegun = false;
    } else if (IsNameCharacter(c)) {
      partBegun = true;
    } else {
      return "cannot begin a newsgroup name (letters, digits, + - _ and dots between them): not used";
    }
  }
  return {};
}

std::string GroupPrefixProblem(std::string_view prefix) {
  const std::string fault = GroupPrefixFault(prefix);
  return fault.empty() ? fault : "GroupPrefix \"" + std::string(prefix) + "\" " + fault;
}

GroupNaming GroupNamingOf(const SettingsRecord& settings) {
  return {settings.GroupNames, GroupPrefixFault(settings.GroupPrefix).empty() ? settings.GroupPrefix : ""};
}

std::string ServedGroupName(const GroupNaming& naming, std::string_view tag) {
  return naming.prefix + (naming.form == GroupNameForm::Lower ? LowerAscii(tag) : std::string(tag));
}

}  // namespace drav
