// Which values of the settings cannot be used and why, for the configuration check, the
// start's warnings and a reload, which keeps the value in force in place of such a one.
#pragma once

#include <string>
#include <vector>

#include "core/settings.h"

namespace drav {

// A setting whose value cannot be used: its name, the value and why ("is not an FTN
// address").
struct UnusableValue {
  std::string name;
  std::string value;
  std::string why;
};

// The values that cannot be used: ports that are no port number or service name, FTN
// addresses that are none (an unset FidoAddress among them), address masks that admit
// nobody, directories a post cannot be written to, and a GroupPrefix that cannot begin a
// newsgroup name.
std::vector<UnusableValue> UnusableValues(const SettingsRecord& settings);

// The value as the configuration check says it, with the file it was read from:
// `Port "abc" in FILE is not a port number or TCP service name`.
std::string UnusableValueText(const UnusableValue& unusable, const std::string& file);

// Puts the value in force back in place of each loaded value that cannot be used, as a
// reload does, and gives a log line for each: the value, the file, why, and what stays.
// Directories are put in force as loaded (a post names their fault when it fails).
std::vector<std::string> KeepValuesInForce(SettingsRecord& loaded, const SettingsRecord& inForce,
                                           const std::string& file);

// Puts the number in force back in place of each stored number that could not be used (the
// load gave its default instead), as a reload does, and gives a log line for each.
std::vector<std::string> KeepNumbersInForce(SettingsRecord& loaded, const SettingsRecord& inForce,
                                            const std::vector<UnusableValue>& numbers, const std::string& file);

}  // namespace drav
