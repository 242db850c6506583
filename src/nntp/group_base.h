// The base readers of a group's kind, over a base a command opened for its own length, with
// the messages in the article code page.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "msgbase/area_list.h"
#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"
#include "nntp/session.h"

namespace drav {

// The readers of a group's kind ('J' JAM, otherwise Squish) over a base a command opened
// for its own length, so the commands read both kinds alike. Offsets of -1 mean the index
// gives no message for that number. A base counted is noted in the slot's FirstNo.
std::int32_t MessageCount(Session& slot, BaseReader& base, char kind);
// The count of an area of the list, read from a base opened for the count alone: the base of
// the first area with its tag (the selected group's own base for the selected tag).
std::int32_t AreaMessageCount(Session& slot, const AreaList& areas, const Area& area);
std::int64_t ArticleOffset(BaseReader& base, char kind, std::int32_t article);
// Reads the message at that offset into message (its storage reused), the fields and text
// in the article code page of the encoding; false when the base holds no readable message
// there.
bool ReadArticleHeader(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                       StoredMessage& message);
bool ReadArticleMessage(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                        StoredMessage& message);
// As ReadArticleMessage, for measuring the text: where the conversion keeps every line's
// size (a single-byte served charset), the text lines stay as stored.
bool ReadArticleMeasure(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                        StoredMessage& message);
bool ConversionKeepsSizes(ArticleEncoding encoding);
// The header fields as the base stores them, in CP866, for the posting side.
bool ReadStoredHeader(BaseReader& base, char kind, std::int64_t offset, StoredMessage& message);

}  // namespace drav
