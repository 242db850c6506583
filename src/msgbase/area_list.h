// The area list read from areas.bbs: one area per usable echo area line (tag, base path and
// base kind), as an immutable snapshot that a reload replaces whole, the look-ups by tag, and
// the names newsreaders know the areas by.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/settings.h"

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

// How the served names of the areas are made of their tags: the prefix, then the tag in the
// form (as areas.bbs gives it, upper case, or in lower case).
struct GroupNaming {
  GroupNameForm form = GroupNameForm::Tags;
  std::string prefix;
  bool operator==(const GroupNaming&) const = default;
};

// Why a GroupPrefix cannot begin a newsgroup name ("cannot begin a newsgroup name (...): not
// used"); empty when it can. A prefix is dot-separated parts of letters, digits, "+", "-" and
// "_" (RFC 5536), each part at least one of them, usually ending in a dot: "fido.".
std::string GroupPrefixFault(std::string_view prefix);
// The same with the setting and its value in front: `GroupPrefix "x y" cannot begin ...`.
std::string GroupPrefixProblem(std::string_view prefix);
// The naming the settings give; a prefix with a problem is not used.
GroupNaming GroupNamingOf(const SettingsRecord& settings);
// The served name of an area with the tag.
std::string ServedGroupName(const GroupNaming& naming, std::string_view tag);

// The tag the netmail area goes by inside the server: no areas.bbs tag holds a blank, so it
// never names an echo area, and the FTN side never sees it.
inline constexpr const char* NetmailTag = " NETMAIL";

// The netmail base and the served name of the netmail group.
struct NetmailBase {
  Area area;         // its tag NetmailTag
  std::string name;  // the NetmailGroup setting
};
// The netmail base the NetmailArea setting names in areas.bbs form ("!path" JAM, "$path"
// Squish, a bare path a directory of stored messages), served as the group of that name;
// none for an empty setting.
std::optional<NetmailBase> NetmailBaseOf(std::string_view netmailArea, std::string_view groupName);
// Why a NetmailGroup cannot be a newsgroup name; empty when it can.
std::string NetmailGroupFault(std::string_view name);
// The netmail base of the settings; a NetmailGroup with a fault gives way to "NETMAIL".
std::optional<NetmailBase> NetmailBaseOf(const SettingsRecord& settings);

// Whether an area of the list is served because it is listed, or only while its base can be
// read: a list of the second kind holds every area line, and its look-ups look for each base
// anew, so a base the tosser makes after the load is served at the next command that names
// it, and one that cannot be read is not served.
enum class BaseLookUp { Listed, WhenReadable };

// The areas in the order of areas.bbs; a tag may appear more than once, and look-ups find
// the first area with it. The news side knows each area by its served name, the FTN side by
// its tag.

class AreaList {
 public:
  AreaList() = default;
  // With a netmail base, the areas of areas.bbs that name the same base or the same served
  // name are left out: an echo group must never show the netmail of everybody.
  explicit AreaList(std::vector<Area> areas, GroupNaming naming = {}, BaseLookUp lookUp = BaseLookUp::Listed,
                    std::optional<NetmailBase> netmail = std::nullopt);

  const std::vector<Area>& Areas() const { return areas_; }
  std::size_t size() const { return areas_.size(); }
  bool empty() const { return areas_.empty(); }

  // The first area with the tag (compared in upper case); null when there is none, or when
  // its base is not served now.
  const Area* Find(std::string_view tag) const;
  // The base path of the first area with the tag; empty when there is none (or it is not
  // served now).
  std::string PathOf(std::string_view tag) const;
  // True when the area's base is served now.
  bool Served(const Area& area) const;
  // The number of areas served now.
  std::size_t ServedCount() const;
  // The base kind of the first area with the tag; for an unknown tag the kind of the first
  // area, and 'J' when the list is empty.
  BaseKind KindOf(std::string_view tag) const;

  const GroupNaming& Naming() const { return naming_; }
  BaseLookUp LookUp() const { return lookUp_; }
  // The name newsreaders know the area by.
  std::string NameOf(const Area& area) const { return NameOfTag(area.tag); }
  // The first area with that served name (compared in either case); null when there is none,
  // or when its base is not served now.
  const Area* FindByName(std::string_view name) const;
  // The area a posted Newsgroups entry names: by its served name, else by its bare tag (never
  // for the netmail group's name).
  const Area* FindPosted(std::string_view name) const;
  // The served name of the area with the tag (the netmail group's for NetmailTag).
  std::string NameOfTag(std::string_view tag) const;

  // The netmail area, which Areas() never holds: null when there is none, or when its base
  // is not served now. Only the rights of a connection (nntp/group_rights.h) decide who sees
  // it, and a reader of its base gives each user only his own messages.
  const Area* Netmail() const;
  // The netmail area whether its base is served now or not; null when none is set.
  const Area* NetmailSet() const { return netmail_ ? &netmail_->area : nullptr; }
  bool IsNetmail(const Area& area) const { return &area == NetmailSet(); }

 private:
  const Area* FirstWithTag(std::string_view tag) const;

  std::vector<Area> areas_;
  GroupNaming naming_;
  std::unordered_map<std::string, std::size_t> firstWithTag_;
  BaseLookUp lookUp_ = BaseLookUp::Listed;
  std::optional<NetmailBase> netmail_;
};

// What commands hold of the list while they run: a reload meanwhile replaces the snapshot in
// force, never the one a command reads.
using AreaListSnapshot = std::shared_ptr<const AreaList>;

// A line of areas.bbs that describes an area, or one that looks meant to and cannot: its
// number (from 1), and its area or why it gives none.
struct AreaFileLine {
  int number = 0;
  std::optional<Area> area;
  std::string unusable;  // empty for an area line
};
// Reads the lines of areas.bbs that describe areas or cannot ("!" alone), passing over blank
// lines, comments (";") and the system line (the first, when it names no JAM or Squish base);
// false when the file cannot be read.
bool ReadAreaFile(const std::string& areasBbsPath, std::vector<AreaFileLine>& lines);
// Reads every area line of areas.bbs ("!" JAM or "$" Squish and the base path, or the path
// of a directory of stored messages alone; then the tag) into areas, whether its base exists
// or not; lines that begin with ";" are comments, and a first line that names no JAM or
// Squish base names the system. False when the file cannot be read.
bool ReadAreaLines(const std::string& areasBbsPath, std::vector<Area>& areas);
// True when the index file of the area's base (.jdx for JAM) or its data file (.sqd for
// Squish) exists, of either kind, as an area of the list needs; for a directory of stored
// messages, when the directory can be read.
bool BaseFilesExist(const Area& area);
// True when the base files exist and the file holding the message count of the area's kind
// (.jhr, .sqd) can be read; for a directory of stored messages, when it can be read.
bool BaseReadable(const Area& area);
// The areas of the area lines whose base files exist, served under the naming.
AreaList UsableAreas(const std::vector<Area>& lines, const GroupNaming& naming = {});
// Reads areas.bbs: each area line whose base files exist. A file that cannot be read gives
// an empty list.
AreaList LoadAreaList(const std::string& areasBbsPath, const GroupNaming& naming = {});

}  // namespace drav
