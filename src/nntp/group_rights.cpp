// The read and post rights of a connection, matched against the served group names.
#include "nntp/group_rights.h"

#include "core/newsgroup_wildmat.h"

namespace drav {

void GiveAnonymousRights(Session& slot, const SettingsRecord& settings) {
  slot.ReadRight = settings.AnonymousRead;
  slot.PostRight = settings.AnonymousPost;
}

void GiveUserRights(Session& slot, const UserEntry& user) {
  slot.ReadRight = user.readRight;
  slot.PostRight = user.postRight;
  slot.FeedAllowed = slot.FeedAllowed || user.feed;
}

bool MayRead(const Session& slot, const AreaList& areas, const Area& area) {
  return MayReadNamed(slot, areas.NameOf(area));
}

bool MayReadNamed(const Session& slot, std::string_view servedName) {
  return MatchWildmat(slot.ReadRight, servedName);
}

bool MayPost(const Session& slot, const AreaList& areas, const Area& area) {
  return MatchWildmat(slot.PostRight, areas.NameOf(area));
}

const Area* ReadableArea(const Session& slot, const AreaList& areas, std::string_view name) {
  const Area* area = areas.FindByName(name);
  return area != nullptr && MayRead(slot, areas, *area) ? area : nullptr;
}

}  // namespace drav
