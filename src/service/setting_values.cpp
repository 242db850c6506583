// The checks of setting values that the listener, the posting gate and the access masks
// cannot use, and the reload's keeping of the value in force in place of such a value.
#include "service/setting_values.h"

#include <QString>

#include "core/files.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/area_list.h"
#include "qt/tcp_server.h"

namespace drav {

namespace {

// The text settings that are checked, by name. A directory that takes no files is told, but
// a reload puts it in force all the same: a post then fails with the directory's reason,
// rather than going where the operator no longer wants it.
struct CheckedSetting {
  const char* name;
  std::string SettingsRecord::*member;
  bool keptOnReload = true;
};
constexpr CheckedSetting CheckedSettings[] = {
    {"Port", &SettingsRecord::Port},
    {"TlsPort", &SettingsRecord::TlsPort},
    {"FidoAddress", &SettingsRecord::FidoAddress},
    {"PktAddress", &SettingsRecord::PktAddress},
    {"UucpGateAddress", &SettingsRecord::UucpGateAddress},
    {"AllowAddrMask", &SettingsRecord::AllowAddrMask},
    {"DenyAddrMask", &SettingsRecord::DenyAddrMask},
    {"WorkPath", &SettingsRecord::WorkPath, false},
    {"MailerInbound", &SettingsRecord::MailerInbound, false},
    {"GroupPrefix", &SettingsRecord::GroupPrefix},
    {"NetmailGroup", &SettingsRecord::NetmailGroup},
};

// The number settings whose stored value may be no number or out of range, by name.
struct NumberSetting {
  const char* name;
  int SettingsRecord::*member;
};
constexpr NumberSetting NumberSettings[] = {
    {"IdleTimeout", &SettingsRecord::IdleTimeout},
    {"FirstCommandTimeout", &SettingsRecord::FirstCommandTimeout},
    {"ConnectionsPerAddress", &SettingsRecord::ConnectionsPerAddress},
    {"Slots", &SettingsRecord::Slots},
    {"PostsPerMinute", &SettingsRecord::PostsPerMinute},
    {"PostsPerHour", &SettingsRecord::PostsPerHour},
    {"FeedHistoryDays", &SettingsRecord::FeedHistoryDays},
    {"FeedScanSeconds", &SettingsRecord::FeedScanSeconds},
};

// The ";"-separated masks of a list, as the access check takes them.
std::vector<std::string> Masks(const std::string& list) {
  const CharSet separator(";");
  std::vector<std::string> masks;
  const int count = FieldCount(list, separator);
  for (int i = 1; i <= count; ++i) masks.push_back(ExtractField(i, list, separator));
  return masks;
}

// A peer's key is an address or a host name, which hold no blank or control character: a
// mask with one matches no peer.
bool CanMatchAPeer(const std::string& mask) {
  if (mask.empty()) return false;
  for (const char c : mask) {
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  return true;
}

bool OnlyStars(const std::string& mask) { return !mask.empty() && mask.find_first_not_of('*') == std::string::npos; }

// Why the value of the setting cannot be used; empty when it can.
// A derived address (PktAddress, UucpGateAddress) that is the FidoAddress is told once, as
// the FidoAddress.
std::string WhyUnusable(const SettingsRecord& settings, const std::string& name, const std::string& value) {
  if (name == "Port" || (name == "TlsPort" && !value.empty())) {
    return ResolvePort(QString::fromLocal8Bit(value)) < 0 ? "is not a port number or TCP service name" : "";
  }
  if (name == "FidoAddress" && value.empty()) return "is not set: packets and MSGIDs need the gate's own address";
  const bool derivedAddress = name == "PktAddress" || name == "UucpGateAddress";
  if (derivedAddress && (value.empty() || value == settings.FidoAddress)) return "";
  if (name == "FidoAddress" || derivedAddress) {
    return IsFtnAddress(value) ? "" : "is not an FTN address";
  }
  if (name == "AllowAddrMask") {
    for (const std::string& mask : Masks(value)) {
      if (CanMatchAPeer(mask)) return "";
    }
    return "admits nobody: no mask in it can match a peer's address or name";
  }
  if (name == "DenyAddrMask") {
    for (const std::string& mask : Masks(value)) {
      if (OnlyStars(mask)) return "refuses everybody";
    }
    return "";
  }
  if (name == "GroupPrefix") return GroupPrefixFault(value);
  if (name == "NetmailGroup") return NetmailGroupFault(value);
  if (name == "WorkPath" || name == "MailerInbound") {
    const std::string reason = UnwritableDirectoryReason(value);
    return reason.empty() ? "" : "is not a writable directory: " + reason;
  }
  return "";
}

std::string Quoted(const std::string& value) { return '"' + value + '"'; }

// The setting's name with its value, an empty value left out ("FidoAddress is not set").
std::string NameAndValue(const UnusableValue& unusable) {
  return unusable.value.empty() ? unusable.name : unusable.name + " " + Quoted(unusable.value);
}

}  // namespace

std::vector<UnusableValue> UnusableValues(const SettingsRecord& settings) {
  std::vector<UnusableValue> unusable;
  for (const CheckedSetting& setting : CheckedSettings) {
    const std::string& value = settings.*setting.member;
    std::string why = WhyUnusable(settings, setting.name, value);
    if (!why.empty()) unusable.push_back({setting.name, value, std::move(why)});
  }
  return unusable;
}

std::string UnusableValueText(const UnusableValue& unusable, const std::string& file) {
  return NameAndValue(unusable) + " in " + file + " " + unusable.why;
}

std::vector<std::string> KeepValuesInForce(SettingsRecord& loaded, const SettingsRecord& inForce,
                                           const std::string& file) {
  std::vector<std::string> lines;
  for (const UnusableValue& unusable : UnusableValues(loaded)) {
    for (const CheckedSetting& setting : CheckedSettings) {
      if (unusable.name != setting.name) continue;
      if (!setting.keptOnReload) {
        lines.push_back("warning: " + UnusableValueText(unusable, file));
        continue;
      }
      const std::string& kept = inForce.*setting.member;
      loaded.*setting.member = kept;
      lines.push_back(UnusableValueText(unusable, file) + "; keeping " + Quoted(kept));
    }
  }
  return lines;
}

std::vector<std::string> KeepNumbersInForce(SettingsRecord& loaded, const SettingsRecord& inForce,
                                            const std::vector<UnusableValue>& numbers, const std::string& file) {
  std::vector<std::string> lines;
  for (const UnusableValue& unusable : numbers) {
    for (const NumberSetting& setting : NumberSettings) {
      if (unusable.name != setting.name) continue;
      loaded.*setting.member = inForce.*setting.member;
      const std::string kept = std::to_string(loaded.*setting.member);
      lines.push_back(UnusableValueText(unusable, file) + "; keeping " + Quoted(kept));
    }
  }
  return lines;
}

}  // namespace drav
