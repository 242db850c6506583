// The configuration check: the settings store read without a write, the values that cannot be
// used, the areas file's lines and each base they name (scanned for damage), the users file
// and the TLS files, and the peers of the outgoing feed with their journals, each with what is
// wrong and why.
#include "service/configuration_check.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/settings.h"
#include "ftn/ftn_address.h"
#include "msgbase/base_check.h"
#include "msgbase/base_reader.h"
#include "msgbase/jam_reader.h"
#include "msgbase/message_id_index.h"
#include "msgbase/msg_dir_reader.h"
#include "msgbase/squish_reader.h"
#include "nntp/feed_journal.h"
#include "nntp/feed_peers.h"
#include "qt/tls_context.h"
#include "service/areas_file.h"
#include "service/config_store.h"
#include "service/process_limits.h"
#include "service/setting_values.h"
#include "service/users_file.h"

namespace drav {

namespace {

// The files of a base that a newsreader's commands read, by the base's kind.
std::vector<const char*> BaseFileExtensions(BaseKind kind) {
  if (kind == 'J') return {".jhr", ".jdx", ".jdt"};
  return {".sqd", ".sqi"};
}

// Where a line of the areas file is, for the problems it has: "FILE line N: area TAG: ".
std::string AreaLinePlace(const std::string& areasBbsPath, const AreaFileLine& line) {
  return areasBbsPath + " line " + std::to_string(line.number) + ": area " + line.area->tag + ": ";
}

// The area with its message count; a base is named by the first of its files that cannot be
// read, so a missing base is one problem; a base that can be read is scanned for damage.
CheckedArea CheckArea(const Area& area, const std::string& place, std::vector<std::string>& problems) {
  CheckedArea checked{area, -1};
  if (area.kind == 'M') {
    std::error_code failed;
    std::filesystem::directory_iterator listing(area.path, failed);
    if (failed) {
      problems.push_back(place + "cannot read message directory " + area.path + ": " + failed.message());
      return checked;
    }
    BaseReader base(area.path, ReadMode::AsAsked);
    checked.messages = MsgDirArticleSpan(base).count;
    return checked;
  }
  for (const char* extension : BaseFileExtensions(area.kind)) {
    const std::string file = area.path + extension;
    const std::string reason = UnreadableReason(file);
    if (reason.empty()) continue;
    problems.push_back(place + "cannot read base file " + file + ": " + reason);
    return checked;
  }
  BaseReader base(area.path, ReadMode::AsAsked);
  checked.messages = area.kind == 'J' ? JamMsgCount(base) : SquishMsgCount(base);
  if (checked.messages < 0) problems.push_back(place + "cannot count the messages of " + area.path);
  const std::vector<std::string> damage = BaseDamage(area);
  if (!damage.empty()) {
    std::string text = place + "damaged base " + area.path + ": ";
    for (std::size_t i = 0; i < damage.size(); ++i) text += (i == 0 ? "" : "; ") + damage[i];
    problems.push_back(std::move(text));
  }
  return checked;
}

// The certificate and key load as the service loads them; one of the two alone turns TLS off.
void CheckTls(const SettingsRecord& settings, std::vector<std::string>& problems) {
  const bool certificate = !settings.TlsCertificate.empty();
  const bool key = !settings.TlsKey.empty();
  if (certificate != key) problems.emplace_back("TLS is off: it needs both TlsCertificate and TlsKey");
  if (!certificate || !key) return;
  const LoadedTls tls = LoadTlsContext(settings.TlsCertificate, settings.TlsKey);
  if (!tls.problem.empty()) problems.push_back(tls.problem);
}

// Each peer of FeedTo with its journal, and the articles of the areas its journal holds no
// final answer for; the journals are only read.
void CheckFeeds(const SettingsRecord& settings, const std::vector<AreaFileLine>& lines, ConfigurationReport& report) {
  const FeedPeerList named = ReadFeedPeers(settings.FeedTo);
  for (const std::string& problem : named.problems) report.problems.push_back(problem);
  if (named.peers.empty()) return;
  std::vector<MessageIdIndex> indexes;
  std::vector<std::string> tags;
  for (const AreaFileLine& line : lines) {
    if (!line.area || std::find(tags.begin(), tags.end(), line.area->tag) != tags.end()) continue;
    tags.push_back(line.area->tag);
    indexes.push_back(ReadMessageIdIndex(line.area->path, line.area->kind, line.area->tag));
  }
  for (const FeedPeer& peer : named.peers) {
    CheckedFeed checked{peer.Name(), WithTrailingSeparator(settings.WorkPath) + FeedJournalName(peer)};
    FeedJournal journal;
    std::string reason;
    if (!journal.Open(checked.journal, reason)) {
      report.problems.push_back("feed " + checked.peer + ": cannot read its journal " + checked.journal + ": " + reason);
      continue;
    }
    if (!peer.passwordFile.empty()) {
      std::string password;
      if (!ReadFeedPassword(peer.passwordFile, password, reason)) {
        report.problems.push_back("feed " + checked.peer + ": cannot read the password file " + peer.passwordFile +
                                  ": " + reason);
      }
    }
    checked.accepted = journal.AcceptedCount();
    checked.refused = journal.RefusedCount();
    checked.lastAnswer = journal.LastCode();
    for (const MessageIdIndex& index : indexes) {
      for (std::int32_t number = FirstArticleNo; number <= index.Count(); ++number) {
        const std::string_view messageId = index.MessageIdAt(number);
        if (!messageId.empty() && journal.AnswerFor(messageId) == 0) ++checked.backlog;
      }
    }
    report.feeds.push_back(std::move(checked));
  }
}

const char* KindName(BaseKind kind) {
  if (kind == 'M') return "*.msg";
  return kind == 'J' ? "JAM" : "Squish";
}

}  // namespace

ConfigurationReport CheckConfiguration(const SettingsLocation& location) {
  ConfigurationReport report;
  // The check writes nothing anywhere: the store is only read, whatever the caller asks.
  SettingsLocation readOnly = location;
  readOnly.readOnly = true;
  const LoadedSettings loaded = LoadSettings(readOnly);
  if (!loaded.problem.empty()) report.problems.push_back(loaded.problem);
  for (const UnusableValue& unusable : UnusableValues(loaded.settings)) {
    report.problems.push_back(UnusableValueText(unusable, loaded.file));
  }
  for (const UnusableValue& unusable : loaded.unusableNumbers) {
    report.problems.push_back(UnusableValueText(unusable, loaded.file));
  }

  const std::string& areasBbsPath = loaded.settings.AreasBbsPath;
  const LoadedAreas areasFile = LoadAreasFile(areasBbsPath);
  if (!areasFile.problem.empty()) report.problems.push_back(areasFile.problem);
  for (std::string& problem : AreaLineProblems(areasBbsPath, areasFile.fileLines)) {
    report.problems.push_back(std::move(problem));
  }
  for (const AreaFileLine& line : areasFile.fileLines) {
    if (line.area) report.areas.push_back(CheckArea(*line.area, AreaLinePlace(areasBbsPath, line), report.problems));
  }
  if (const std::optional<NetmailBase> netmail = NetmailBaseOf(loaded.settings)) {
    report.netmail = CheckArea(netmail->area, "NetmailArea: ", report.problems);
    report.netmailGroup = netmail->name;
    for (const AreaFileLine& line : areasFile.fileLines) {
      if (line.area && line.area->path == netmail->area.path) {
        report.problems.push_back(AreaLinePlace(areasBbsPath, line) +
                                  "names the netmail base, which is served only as each user's netmail group");
      }
    }
  }

  LoadedUsers users = LoadUsersFile(loaded.settings.UsersFile);
  if (!users.problem.empty()) report.problems.push_back(users.problem);
  for (std::string& warning : users.warnings) report.problems.push_back(std::move(warning));
  CheckTls(loaded.settings, report.problems);
  CheckFeeds(loaded.settings, areasFile.fileLines, report);
  std::string files = OpenFileLimitProblem(loaded.settings.Slots);
  if (!files.empty()) report.problems.push_back(std::move(files));
  return report;
}

std::vector<std::string> AreaBaseProblems(const std::string& areasBbsPath, const std::vector<AreaFileLine>& lines) {
  std::vector<std::string> problems;
  for (const AreaFileLine& line : lines) {
    if (line.area) CheckArea(*line.area, AreaLinePlace(areasBbsPath, line), problems);
  }
  return problems;
}

std::vector<std::string> NetmailBaseProblems(const SettingsRecord& settings) {
  std::vector<std::string> problems;
  if (const std::optional<NetmailBase> netmail = NetmailBaseOf(settings)) {
    CheckArea(netmail->area, "NetmailArea: ", problems);
  }
  return problems;
}

std::vector<std::string> ReportLines(const ConfigurationReport& report) {
  std::vector<std::string> lines;
  for (const CheckedArea& checked : report.areas) {
    const std::string count =
        checked.messages < 0 ? std::string("unreadable") : std::to_string(checked.messages) + " messages";
    lines.push_back("area " + checked.area.tag + ": " + KindName(checked.area.kind) + " base " +
                    checked.area.path + ", " + count);
  }
  if (report.netmail) {
    const CheckedArea& checked = *report.netmail;
    const std::string count =
        checked.messages < 0 ? std::string("unreadable") : std::to_string(checked.messages) + " messages";
    lines.push_back("netmail group " + report.netmailGroup + ": " + KindName(checked.area.kind) + " base " +
                    checked.area.path + ", " + count);
  }
  for (const CheckedFeed& feed : report.feeds) {
    const std::string last = feed.lastAnswer == 0 ? std::string("none") : std::to_string(feed.lastAnswer);
    lines.push_back("feed " + feed.peer + ": journal " + feed.journal + ", " + std::to_string(feed.accepted) +
                    " accepted, " + std::to_string(feed.refused) + " refused, last answer " + last + "; backlog " +
                    std::to_string(feed.backlog));
  }
  for (const std::string& problem : report.problems) lines.push_back("problem: " + problem);
  return lines;
}

}  // namespace drav
