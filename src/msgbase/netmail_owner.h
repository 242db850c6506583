// Whose netmail a message is: a user known by his real name and FTN address owns the netmail
// sent to him or by him at that address, and a reader of the netmail base gives him no other.
#pragma once

#include <string>

#include "ftn/ftn_address.h"
#include "msgbase/stored_message.h"

namespace drav {

// A user's netmail identity: his real name (UTF-8) and his FTN address. With an empty name
// nobody owns any message.
struct MailOwner {
  std::string name;
  FtnAddress address;
};

// True when the message is to the owner (its To name is his name, compared without regard to
// letter case, and its destination address is his) or from him (its From name and origin
// address). The addresses are the stored ones with the INTL, FMPT and TOPT kludges applied
// (the readers fill FromAddr and ToAddr so); a domain after "@" is not compared.
bool IsMailOf(const StoredMessage& message, const MailOwner& owner);

}  // namespace drav
