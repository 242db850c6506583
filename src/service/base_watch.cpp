// The watch over the bases: their files' stamps compared at each look, and a base that
// changed checked as the configuration check checks it.
#include "service/base_watch.h"

#include <cstdint>

#include "service/configuration_check.h"

namespace drav {

namespace {

std::array<FileStamp, 3> StampsOf(const Area& area) {
  // A directory of stored messages changes its stamp when a file is added, renamed or removed.
  if (area.kind == 'M') return {StampOfFile(area.path), FileStamp{}, FileStamp{}};
  if (area.kind == 'J') {
    return {StampOfFile(area.path + ".jhr"), StampOfFile(area.path + ".jdx"), StampOfFile(area.path + ".jdt")};
  }
  return {StampOfFile(area.path + ".sqd"), StampOfFile(area.path + ".sqi"), FileStamp{}};
}

// A base is looked at once its files have stood still this long, so that a tosser's write
// half-way is not told as damage.
constexpr std::int64_t SettleTimeNs = 2'000'000'000;

bool Settled(const std::array<FileStamp, 3>& stamps, std::int64_t now) {
  for (const FileStamp& stamp : stamps) {
    if (stamp.modifiedNs > now - SettleTimeNs) return false;
  }
  return true;
}

std::string Joined(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += problem + '\n';
  return text;
}

}  // namespace

void BaseWatch::Watch(std::string areasBbsPath, std::vector<AreaFileLine> lines) {
  areasBbsPath_ = std::move(areasBbsPath);
  lines_ = std::move(lines);
  seen_.clear();
  for (const AreaFileLine& line : lines_) {
    if (!line.area || seen_.count(line.area->path) != 0) continue;
    seen_[line.area->path] = Seen{StampsOf(*line.area), Joined(AreaBaseProblems(areasBbsPath_, {line}))};
  }
}

std::vector<std::string> BaseWatch::NewProblems() {
  std::vector<std::string> problems;
  const std::int64_t now = FileClockNow();
  for (const AreaFileLine& line : lines_) {
    if (!line.area) continue;
    Seen& seen = seen_[line.area->path];
    const std::array<FileStamp, 3> stamps = StampsOf(*line.area);
    if (stamps == seen.stamps || !Settled(stamps, now)) continue;
    seen.stamps = stamps;
    const std::vector<std::string> found = AreaBaseProblems(areasBbsPath_, {line});
    std::string told = Joined(found);
    if (!found.empty() && told != seen.told) problems.insert(problems.end(), found.begin(), found.end());
    seen.told = std::move(told);
  }
  return problems;
}

}  // namespace drav
