// FTN addresses: parsing, and their Internet forms (domain names, Message-IDs, From values).
// Pure text functions; text that holds no address gives zeros or comes back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drav {

struct FtnAddress {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  std::uint16_t Point = 0;
};

inline constexpr const char* FtnInternetDomain = "fidonet.org";

FtnAddress ParseFtnAddress(std::string_view text);
bool IsFtnAddress(const std::string& text);
std::string FtnToInternet(const std::string& text);
std::string MessageIdOf(const std::string& msgId);
std::string FromValue(const std::string& name, const std::string& replyAddr,
                      const std::string& rfcReplyTo, const std::string& fromAddr);

}  // namespace drav
