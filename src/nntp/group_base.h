// The base readers of a group's kind, over a base a command opened for its own length, with
// the messages as the base stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "msgbase/area_list.h"
#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"
#include "nntp/session.h"

namespace drav {

// The readers of a group's kind ('J' JAM, 'M' a directory of stored messages, otherwise
// Squish) over a base a command opened for its own length, so the commands read every kind
// alike. Offsets of -1 mean the base gives no message for that number. A base counted is
// noted in the slot's FirstNo. The count is the last article number, which bounds the
// numbers a command walks: for a directory, its highest file number, its gaps giving -1.
std::int32_t MessageCount(Session& slot, BaseReader& base, char kind);
// Keeps a reader of the netmail base (by its path, or as the selected netmail group's base) to
// the connection's own netmail: its look-ups
// by number then give -1 for every other message, so every command sees them as gaps, and a
// connection without a netmail group gets none of its messages at all.
void ServeBaseTo(const Session& slot, const AreaList& areas, BaseReader& base);
// What GROUP and LISTGROUP report of a group: the number of its articles (-1 when the base
// cannot be read), the lowest and the highest article number (0 and 0 for none). For a reader
// kept to one user's netmail, those of his messages, found by reading every header.
struct GroupSpan {
  std::int32_t count = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
};
GroupSpan ArticleSpan(Session& slot, BaseReader& base, char kind);
// The count of an area of the list, read from a base opened for the count alone: the base of
// the first area with its tag (the selected group's own base for the selected tag).
std::int32_t AreaMessageCount(Session& slot, const AreaList& areas, const Area& area);
// The span of such an area, read the same way.
GroupSpan AreaArticleSpan(Session& slot, const AreaList& areas, const Area& area);
std::int64_t ArticleOffset(BaseReader& base, char kind, std::int32_t article);
// Reads the message at that offset into message (its storage reused), its header alone or
// with its text; false when the base holds no readable message there. The values stand as
// stored, in the charset of the message's CHRS kludge: the article commands carry them into
// the served charset as they compose the article (article_text.h).
bool ReadArticleHeader(BaseReader& base, char kind, std::int64_t offset, StoredMessage& message);
bool ReadArticleMessage(BaseReader& base, char kind, std::int64_t offset, StoredMessage& message);
// The stored text of the message at that offset, its lines ended by CR, as ReadArticleMessage
// makes its lines of it (for Squish, those up to the last origin line: KeepsToLastOrigin); a
// view of the base's buffers until its next read. False when there is no readable message.
bool ReadArticleText(BaseReader& base, char kind, std::int64_t offset, std::string_view& text);
// True when the base holds a readable message for the article number (its header read into
// message), as NEXT finds one.
bool ArticleExists(BaseReader& base, char kind, std::int64_t number, StoredMessage& message);
// The lowest article number of the group's span whose message the base holds: the current
// article once a group is selected. 0 when it holds none.
std::int32_t FirstArticle(BaseReader& base, char kind, const GroupSpan& span);
inline bool KeepsToLastOrigin(char kind) { return kind != 'J'; }
// A digest of all the stored message at that offset holds (header, kludges and text), read
// without making its fields or lines; none when the base holds no readable message there.
std::optional<std::uint64_t> ArticleDigest(BaseReader& base, char kind, std::int64_t offset);
// The digest of the article's header fields and its text's place and length, read without
// the text (JamMessageShape, SquishMessageShape); none for a *.msg directory, whose files
// hold header and text together, and where the base holds no readable article.
std::optional<std::uint64_t> ArticleShape(BaseReader& base, char kind, std::int64_t offset);

}  // namespace drav
