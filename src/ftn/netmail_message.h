// Netmail as the posting gate writes it: a posted article, converted as for echomail, turned
// into a private message between two FTN addresses with its INTL, FMPT and TOPT kludges.
#pragma once

#include <string>

#include "ftn/ftn_address.h"
#include "ftn/ftn_message.h"

namespace drav {

// Who sends a netmail message from where, and to whom where; the names in CP866.
struct NetmailEnds {
  std::string fromName;
  FtnAddress from;
  std::string toName;
  FtnAddress to;
};

// The netmail message of an article that ConvertArticle made a message of: the names of the
// ends (cut to their fields) and their route; kludges INTL (the zone:net/node of both ends),
// FMPT and TOPT (their points, when not 0), MSGID msgId, REPLY (reply, else the one the
// conversion made, else none) and the conversion's CHRS, and none of its other kludges (its
// REPLYADDR and REPLYTO name the gate, where netmail replies do not go); then the article's
// body and tear line, without the From line and the origin line that echomail carries.
FtnMessage NetmailMessage(const FtnMessage& converted, const NetmailEnds& ends, const std::string& msgId,
                          const std::string& reply);

}  // namespace drav
