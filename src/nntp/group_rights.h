// Who may read and post where: a connection's read and post rights are wildmats over the
// served group names, the anonymous ones from the settings, a user's from the users file.
#pragma once

#include <string_view>
#include <vector>

#include "core/password_file.h"
#include "core/settings.h"
#include "msgbase/area_list.h"
#include "nntp/session.h"

namespace drav {

// The netmail group exists only for a connection logged in as a user whose line gives a real
// name and an FTN address, and holds only the netmail to or from him there.

// The rights of a connection without a log-in.
void GiveAnonymousRights(Session& slot, const SettingsRecord& settings);
// The rights of the user the connection logged in as; the feed right comes with his, and
// stays with a peer FeedPeers named.
void GiveUserRights(Session& slot, const UserEntry& user);

// True when the connection has a netmail group: its user has a real name and an address.
bool HasNetmail(const Session& slot);
// The areas a listing walks for the connection, in order: every area of the list, then the
// netmail area when the connection has one and its base is served now.
std::vector<const Area*> ListedAreas(const Session& slot, const AreaList& areas);

// True when the area exists for the connection: its served name is inside the read right;
// for the netmail area, when the connection has a netmail group.
bool MayRead(const Session& slot, const AreaList& areas, const Area& area);
// The same for an area whose served name is already made.
bool MayReadNamed(const Session& slot, const AreaList& areas, const Area& area, std::string_view servedName);
// True when the connection may post to the area: its served name is inside the post right;
// for the netmail area, when the connection has a netmail group.
bool MayPost(const Session& slot, const AreaList& areas, const Area& area);
// The area of that served name, when it exists for the connection; null otherwise.
const Area* ReadableArea(const Session& slot, const AreaList& areas, std::string_view name);

}  // namespace drav
