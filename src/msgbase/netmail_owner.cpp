// The owner test of a netmail message: a name and an address on the same end of the message.
#include "msgbase/netmail_owner.h"

#include <string_view>

#include "core/charsets.h"
#include "core/text_fields.h"

namespace drav {

namespace {

// True when the stored address (its domain after "@" left out) is the owner's.
bool SameAddress(std::string_view stored, const FtnAddress& address) {
  const std::string text(stored.substr(0, stored.find('@')));
  if (!IsFtnAddress(text)) return false;
  const FtnAddress parsed = ParseFtnAddress(text);
  return parsed.Zone == address.Zone && parsed.Net == address.Net && parsed.Node == address.Node &&
         parsed.Point == address.Point;
}

// True when the stored name, in the charset of the message's CHRS, is the owner's name.
bool SameName(std::string_view stored, const StoredMessage& message, const std::string& name) {
  return SameIgnoringCase(TrimControls(ToUtf8(stored, CharsetOfChrs(message.Chrs))), TrimControls(name));
}

}  // namespace

bool IsMailOf(const StoredMessage& message, const MailOwner& owner) {
  if (TrimControls(owner.name).empty()) return false;
  return (SameName(message.To, message, owner.name) && SameAddress(message.ToAddr, owner.address)) ||
         (SameName(message.From, message, owner.name) && SameAddress(message.FromAddr, owner.address));
}

}  // namespace drav
