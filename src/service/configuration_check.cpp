// The configuration check: the settings store, the FTN addresses, the directories a post is
// written to, the areas file and each base it names, the users file and the TLS files, each
// with what is wrong and why.
#include "service/configuration_check.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/settings.h"
#include "ftn/ftn_address.h"
#include "msgbase/base_reader.h"
#include "msgbase/jam_reader.h"
#include "msgbase/msg_dir_reader.h"
#include "msgbase/squish_reader.h"
#include "qt/tls_context.h"
#include "service/areas_file.h"
#include "service/config_store.h"
#include "service/process_limits.h"
#include "service/users_file.h"

namespace drav {

namespace {

// The files of a base that a newsreader's commands read, by the base's kind.
std::vector<const char*> BaseFileExtensions(BaseKind kind) {
  if (kind == 'J') return {".jhr", ".jdx", ".jdt"};
  return {".sqd", ".sqi"};
}

// The area with its message count; a base is named by the first of its files that cannot be
// read, so a missing base is one problem.
CheckedArea CheckArea(const Area& area, std::vector<std::string>& problems) {
  CheckedArea checked{area, -1};
  if (area.kind == 'M') {
    std::error_code failed;
    std::filesystem::directory_iterator listing(area.path, failed);
    if (failed) {
      problems.push_back("area " + area.tag + ": cannot read message directory " + area.path + ": " + failed.message());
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
    problems.push_back("area " + area.tag + ": cannot read base file " + file + ": " + reason);
    return checked;
  }
  BaseReader base(area.path, ReadMode::AsAsked);
  checked.messages = area.kind == 'J' ? JamMsgCount(base) : SquishMsgCount(base);
  if (checked.messages < 0) problems.push_back("area " + area.tag + ": cannot count the messages of " + area.path);
  return checked;
}

void CheckAddresses(const SettingsRecord& settings, std::vector<std::string>& problems) {
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"FidoAddress", settings.FidoAddress},
                                    {"PktAddress", settings.PktAddress}}) {
    if (!IsFtnAddress(value)) problems.push_back(std::string(name) + " \"" + value + "\" is not an FTN address");
  }
}

void CheckDirectories(const SettingsRecord& settings, std::vector<std::string>& problems) {
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"MailerInbound", settings.MailerInbound},
                                    {"WorkPath", settings.WorkPath}}) {
    const std::string reason = UnwritableDirectoryReason(value);
    if (!reason.empty()) {
      problems.push_back(std::string(name) + " " + value + " is not a writable directory: " + reason);
    }
  }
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

const char* KindName(BaseKind kind) {
  if (kind == 'M') return "*.msg";
  return kind == 'J' ? "JAM" : "Squish";
}

}  // namespace

ConfigurationReport CheckConfiguration(const SettingsLocation& location) {
  ConfigurationReport report;
  const LoadedSettings loaded = LoadSettings(location);
  if (!loaded.problem.empty()) report.problems.push_back(loaded.problem);
  CheckAddresses(loaded.settings, report.problems);
  CheckDirectories(loaded.settings, report.problems);
  std::string prefix = GroupPrefixProblem(loaded.settings.GroupPrefix);
  if (!prefix.empty()) report.problems.push_back(std::move(prefix));

  const LoadedAreas areasFile = LoadAreasFile(loaded.settings.AreasBbsPath);
  if (!areasFile.problem.empty()) report.problems.push_back(areasFile.problem);
  for (const Area& area : areasFile.lines) report.areas.push_back(CheckArea(area, report.problems));

  LoadedUsers users = LoadUsersFile(loaded.settings.UsersFile);
  if (!users.problem.empty()) report.problems.push_back(users.problem);
  for (std::string& warning : users.warnings) report.problems.push_back(std::move(warning));
  CheckTls(loaded.settings, report.problems);
  std::string files = OpenFileLimitProblem(loaded.settings.Slots);
  if (!files.empty()) report.problems.push_back(std::move(files));
  return report;
}

std::vector<std::string> AreaBaseProblems(const std::vector<Area>& lines) {
  std::vector<std::string> problems;
  for (const Area& area : lines) CheckArea(area, problems);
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
  for (const std::string& problem : report.problems) lines.push_back("problem: " + problem);
  return lines;
}

}  // namespace drav
