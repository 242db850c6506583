// The configuration check dravd --check runs: the settings and the areas file loaded as the
// service loads them, without writing anything, each area with its kind, base and message count,
// each peer of the outgoing feed with its journal, and every problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/area_list.h"
#include "qt/settings_storage.h"

namespace drav {

struct CheckedArea {
  Area area;
  std::int32_t messages = -1;  // -1 when the base cannot be read
};

// A peer of the outgoing feed as its journal tells it: the answers it gave, taken and not,
// the last one (0 for none), and the articles of the areas it has not answered for good.
struct CheckedFeed {
  std::string peer;
  std::string journal;
  std::size_t accepted = 0;
  std::size_t refused = 0;
  int lastAnswer = 0;
  std::size_t backlog = 0;
};

// What the check found: every area line of the areas file, each peer of the feed, and each
// problem as a sentence that names the file or setting and the reason.
struct ConfigurationReport {
  std::vector<CheckedArea> areas;
  std::optional<CheckedArea> netmail;  // the base of NetmailArea, when one is set
  std::string netmailGroup;
  std::vector<CheckedFeed> feeds;
  std::vector<std::string> problems;
};

ConfigurationReport CheckConfiguration(const SettingsLocation& location);

// The problems of the bases of the area lines: each base that is missing, cannot be read or
// is damaged, as "FILE line N: area TAG: WHY".
std::vector<std::string> AreaBaseProblems(const std::string& areasBbsPath, const std::vector<AreaFileLine>& lines);
// The problems of the netmail base of the settings, as "NetmailArea: WHY"; none when no
// netmail base is set.
std::vector<std::string> NetmailBaseProblems(const SettingsRecord& settings);

// The report as the operator reads it: a line per area, then a line per problem.
std::vector<std::string> ReportLines(const ConfigurationReport& report);

}  // namespace drav
