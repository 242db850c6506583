// Where the article a command names lies: the selected group's article by number, or the
// article of a Message-ID, in the selected group first and then in the other areas.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/session.h"

namespace drav {

struct ArticlePlace {
  std::string group;     // the group the article is read in: the area's tag
  std::string basePath;  // its base, without extension
  BaseKind kind = 'J';
  std::int32_t number = 0;
  bool inSelectedGroup = false;
  std::string name;      // the group's served name, as the news side sees it
};

// True for an argument in Message-ID form, "<...>".
bool IsMessageIdArgument(std::string_view text);

// The place of the selected group's article of that number.
ArticlePlace SelectedGroupArticle(const Session& slot, const AreaList& areas, std::int32_t number);

// The place of the article with that Message-ID; nothing when no area holds it.
std::optional<ArticlePlace> FindArticleById(const Session& slot, ServiceState& state, const AreaList& areas,
                                            std::string_view messageId);

// The Message-ID index of the base the article lies in, current as of this call.
std::shared_ptr<const MessageIdIndex> IndexOfPlace(ServiceState& state, const ArticlePlace& place);
// The same, the base's files stamped as the command's reader of the base holds them open.
std::shared_ptr<const MessageIdIndex> IndexOfPlace(ServiceState& state, const ArticlePlace& place, BaseReader& base);

// What one command reads of a place's base beside its articles: the Message-ID index, asked
// for once, with the digests of the base's files its overview lines took when they took any.
struct PlaceReading {
  ServiceState& state;
  const ArticlePlace& place;
  std::optional<TakenDigests> taken;
  std::shared_ptr<const MessageIdIndex> index;

  std::shared_ptr<const MessageIdIndex> Index();
};
// The kept overview lines of the place's base; none when none can be kept.
std::shared_ptr<OverviewLines> OverviewLinesOfPlace(PlaceReading& reading);

}  // namespace drav
