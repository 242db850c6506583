// Who may read and post where: a connection's read and post rights are wildmats over the
// served group names, the anonymous ones from the settings, a user's from the users file.
#pragma once

#include <string_view>

#include "core/password_file.h"
#include "core/settings.h"
#include "msgbase/area_list.h"
#include "nntp/session.h"

namespace drav {

// The rights of a connection without a log-in.
void GiveAnonymousRights(Session& slot, const SettingsRecord& settings);
// The rights of the user the connection logged in as; the feed right comes with his, and
// stays with a peer FeedPeers named.
void GiveUserRights(Session& slot, const UserEntry& user);

// True when the area exists for the connection: its served name is inside the read right.
bool MayRead(const Session& slot, const AreaList& areas, const Area& area);
// The same for an area's served name already made.
bool MayReadNamed(const Session& slot, std::string_view servedName);
// True when the connection may post to the area: its served name is inside the post right.
bool MayPost(const Session& slot, const AreaList& areas, const Area& area);
// The area of that served name, when it exists for the connection; null otherwise.
const Area* ReadableArea(const Session& slot, const AreaList& areas, std::string_view name);

}  // namespace drav
