// The posted article as netmail: its routing kludges made of the two ends' addresses, and
// the body of the echomail conversion without what only echomail carries.
#include "ftn/netmail_message.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace drav {

namespace {

// The zone:net/node of an address, as INTL writes it: without the point.
std::string NodeText(const FtnAddress& address) {
  return FtnAddressText(FtnAddress{address.Zone, address.Net, address.Node, 0});
}

// The value of the converted message's kludge with that name ("\x01REPLY: "); empty for none.
std::string KludgeValue(const FtnMessage& converted, std::string_view prefix) {
  for (const std::string& line : converted.Text) {
    if (!line.starts_with('\x01')) break;
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return {};
}

}  // namespace

FtnMessage NetmailMessage(const FtnMessage& converted, const NetmailEnds& ends, const std::string& msgId,
                          const std::string& reply) {
  FtnMessage message;
  message.FromName = CutToField(ends.fromName, FtnNameLength);
  message.ToName = CutToField(ends.toName, FtnNameLength);
  message.Subject = converted.Subject;
  message.Route = NetmailRoute{ends.from, ends.to};
  std::vector<std::string>& text = message.Text;
  text.push_back("\x01INTL " + NodeText(ends.to) + " " + NodeText(ends.from));
  if (ends.from.Point != 0) text.push_back("\x01" "FMPT " + std::to_string(ends.from.Point));
  if (ends.to.Point != 0) text.push_back("\x01TOPT " + std::to_string(ends.to.Point));
  text.push_back("\x01MSGID: " + msgId);
  const std::string replied = reply.empty() ? KludgeValue(converted, "\x01REPLY: ") : reply;
  if (!replied.empty()) text.push_back("\x01REPLY: " + replied);
  const std::string chrs = KludgeValue(converted, "\x01" "CHRS: ");
  if (!chrs.empty()) text.push_back("\x01" "CHRS: " + chrs);

  // The conversion's text: its kludges, the From line and an empty line, the body, and the
  // tear and origin lines last.
  std::size_t first = 0;
  while (first < converted.Text.size() && converted.Text[first].starts_with('\x01')) ++first;
  first = std::min(first + 2, converted.Text.size());
  std::size_t end = converted.Text.size();
  if (end > first && converted.Text[end - 1].starts_with(" * Origin: ")) --end;
  text.insert(text.end(), converted.Text.begin() + static_cast<std::ptrdiff_t>(first),
              converted.Text.begin() + static_cast<std::ptrdiff_t>(end));
  return message;
}

}  // namespace drav
