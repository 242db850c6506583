// Where the article a command names lies: the selected group's article by number, or the
// article of a Message-ID, in the selected group first and then in the other areas.
#include "nntp/article_lookup.h"

#include "nntp/group_base.h"
#include "nntp/group_rights.h"

namespace drav {

bool IsMessageIdArgument(std::string_view text) {
  return text.size() >= 3 && text.front() == '<' && text.back() == '>';
}

ArticlePlace SelectedGroupArticle(const Session& slot, const AreaList& areas, std::int32_t number) {
  return ArticlePlace{slot.Group, slot.BasePath, areas.KindOf(slot.Group), number, true,
                      areas.NameOfTag(slot.Group)};
}

std::shared_ptr<const MessageIdIndex> IndexOfPlace(ServiceState& state, const ArticlePlace& place) {
  return state.messageIds.IndexOf(place.basePath, place.kind, place.group);
}

std::shared_ptr<const MessageIdIndex> IndexOfPlace(ServiceState& state, const ArticlePlace& place, BaseReader& base) {
  return state.messageIds.IndexOf(place.basePath, place.kind, place.group, StampOfOpenBase(base, place.kind));
}

std::shared_ptr<const MessageIdIndex> PlaceReading::Index() {
  if (!index) index = taken ? state.messageIds.IndexOf(place.basePath, place.kind, place.group, *taken)
                            : IndexOfPlace(state, place);
  return index;
}

std::shared_ptr<OverviewLines> OverviewLinesOfPlace(PlaceReading& reading) {
  return reading.state.overviews.LinesOf(
      reading.state.settings.WorkPath, reading.place.basePath, reading.place.kind,
      ServedFormOf(reading.state.settings), reading.state.log,
      [&reading](std::int32_t count) { return reading.Index()->ReferencesOfFirstStay(count); }, &reading.taken);
}

namespace {

// True unless the place lies in the netmail base and its message is not the connection's own:
// the Message-ID index of that base knows every user's messages.
bool ServedToConnection(const Session& slot, const AreaList& areas, const ArticlePlace& place) {
  if (place.group != NetmailTag) return true;
  BaseReader base(place.basePath, ReadMode::InBlocks);
  ServeBaseTo(slot, areas, base);
  return ArticleOffset(base, place.kind, place.number) != -1;
}

}  // namespace

std::optional<ArticlePlace> FindArticleById(const Session& slot, ServiceState& state, const AreaList& areas,
                                            std::string_view messageId) {
  if (messageId.size() > LongestMessageId) return std::nullopt;
  if (!slot.Group.empty()) {
    ArticlePlace place = SelectedGroupArticle(slot, areas, 0);
    place.number = IndexOfPlace(state, place)->ArticleOf(messageId);
    if (place.number != 0 && ServedToConnection(slot, areas, place)) return place;
  }
  // A group outside the connection's read right does not exist for it.
  const MessageIdLocation found = state.allMessageIds.Find(
      state.messageIds, areas, messageId, [&slot, &areas](const Area& area) { return MayRead(slot, areas, area); });
  if (found.area != nullptr) {
    return ArticlePlace{found.area->tag, found.area->path, found.area->kind, found.article,
                        found.area->tag == slot.Group, areas.NameOf(*found.area)};
  }
  const Area* netmail = areas.Netmail();
  if (netmail == nullptr || !HasNetmail(slot)) return std::nullopt;
  ArticlePlace place{netmail->tag, netmail->path, netmail->kind, 0, netmail->tag == slot.Group, areas.NameOf(*netmail)};
  place.number = IndexOfPlace(state, place)->ArticleOf(messageId);
  if (place.number == 0 || !ServedToConnection(slot, areas, place)) return std::nullopt;
  return place;
}

}  // namespace drav
