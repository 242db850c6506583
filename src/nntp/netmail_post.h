// Posting in the netmail group: the article becomes a private netmail message from the
// logged-in user's own name and address, in a packet of its own for the tosser to route.
#pragma once

#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/settings.h"
#include "core/sliced_work.h"
#include "ftn/ftn_message.h"
#include "msgbase/area_list.h"
#include "nntp/session.h"

namespace drav {

// What became of a netmail post: why it was refused (empty when it was written), with the
// file and the system's error behind it for the log; else whom it went to and the packet.
struct NetmailOutcome {
  std::string refusal;
  std::string cause;
  std::string addressee;  // "Name at 2:5020/1.7"
  std::string packet;
};

// True when the groups a posted article names include the connection's netmail group: the
// article is then netmail or nothing. A connection without a netmail group never posts one.
bool NamesNetmailGroup(const Session& slot, const AreaList& areas, const std::vector<std::string>& newsgroups);

// Posts the article (its lines, and the message ConvertArticle made of it) as netmail. A
// follow-up goes to the sender of the article it follows up, at that article's origin
// address, when that article is the user's own netmail; another article names its addressee
// in X-Comment-To and the address in X-FTN-To ("2:5020/1.7"), else it is refused with the
// reason. The sender is the user's real name and address whatever the article says, and
// the article may name no group but the netmail group. Sliced work.
Sliced<NetmailOutcome> PostNetmail(const Session& slot, ServiceState& state, const SettingsRecord& settings,
                                   const AreaList& areas, const LineList& article, const PostedArticle& posted);

}  // namespace drav
