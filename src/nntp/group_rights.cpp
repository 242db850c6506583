// The read and post rights of a connection, matched against the served group names.
#include "nntp/group_rights.h"

#include "core/newsgroup_wildmat.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"

namespace drav {

void GiveAnonymousRights(Session& slot, const SettingsRecord& settings) {
  slot.ReadRight = settings.AnonymousRead;
  slot.PostRight = settings.AnonymousPost;
  // Clears the owner a former log-in may have left, so HasNetmail turns false.
  slot.Mail = MailOwner{};
}

void GiveUserRights(Session& slot, const UserEntry& user) {
  slot.ReadRight = user.readRight;
  slot.PostRight = user.postRight;
  // Both parts are needed: a name without a valid address leaves Mail empty, and the address is
  // parsed only once it has passed the check.
  const bool identified = !TrimControls(user.realName).empty() && IsFtnAddress(user.ftnAddress);
  slot.Mail = identified ? MailOwner{TrimControls(user.realName), ParseFtnAddress(user.ftnAddress)} : MailOwner{};
  slot.FeedAllowed = slot.FeedAllowed || user.feed;
}

// The name alone is enough to ask, as GiveUserRights sets name and address together or neither.
bool HasNetmail(const Session& slot) { return !slot.Mail.name.empty(); }

// No read right is applied here, and the pointers lead into areas, which must outlive the result.
std::vector<const Area*> ListedAreas(const Session& slot, const AreaList& areas) {
  std::vector<const Area*> listed;
  listed.reserve(areas.size() + 1);
  for (const Area& area : areas.Areas()) listed.push_back(&area);
  if (HasNetmail(slot) && areas.Netmail() != nullptr) listed.push_back(areas.Netmail());
  return listed;
}

bool MayRead(const Session& slot, const AreaList& areas, const Area& area) {
  return MayReadNamed(slot, areas, area, areas.NameOf(area));
}

bool MayReadNamed(const Session& slot, const AreaList& areas, const Area& area, std::string_view servedName) {
  // Decided before the wildmat, so a read right of "*" does not open netmail to a connection
  // without an owner.
  if (areas.IsNetmail(area)) return HasNetmail(slot);
  return MatchWildmat(slot.ReadRight, servedName);
}

bool MayPost(const Session& slot, const AreaList& areas, const Area& area) {
  if (areas.IsNetmail(area)) return HasNetmail(slot);
  return MatchWildmat(slot.PostRight, areas.NameOf(area));
}

const Area* ReadableArea(const Session& slot, const AreaList& areas, std::string_view name) {
  const Area* area = areas.FindByName(name);
  // An unknown name and a forbidden group give the same null, so callers cannot tell them apart.
  return area != nullptr && MayRead(slot, areas, *area) ? area : nullptr;
}

}  // namespace drav
