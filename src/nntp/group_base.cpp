// The base readers of a group's kind: JAM for 'J', stored message directories for 'M',
// Squish otherwise, so that every command reads every kind of base through the same calls.
#include "nntp/group_base.h"

#include "msgbase/jam_reader.h"
#include "msgbase/msg_dir_reader.h"
#include "msgbase/squish_reader.h"
#include "nntp/session.h"

namespace drav {

namespace {

std::int32_t NoteCount(Session& slot, std::int32_t count) {
  if (count >= 0) slot.FirstNo = FirstArticleNo;
  return count;
}

}  // namespace

std::int32_t MessageCount(Session& slot, BaseReader& base, char kind) {
  if (kind == 'M') return NoteCount(slot, MsgDirLastNumber(base));
  return NoteCount(slot, kind == 'J' ? JamMsgCount(base) : SquishMsgCount(base));
}

void ServeBaseTo(const Session& slot, const AreaList& areas, BaseReader& base) {
  const Area* netmail = areas.NetmailSet();
  // A netmail group selected before a reload that moved or removed the netmail base still
  // reads the base it was selected with: that one stays kept to the user's own messages.
  const bool selectedNetmail = slot.Group == NetmailTag && base.Path() == slot.BasePath;
  if ((netmail != nullptr && base.Path() == netmail->path) || selectedNetmail) base.KeepToMailOf(slot.Mail);
}

namespace {

// The span of the messages of a reader kept to one user's netmail.
GroupSpan OwnedSpan(Session& slot, BaseReader& base, char kind) {
  const std::int32_t last = MessageCount(slot, base, kind);
  if (last < 0) return GroupSpan{last, 0, 0};
  GroupSpan span;
  for (std::int32_t number = FirstArticleNo; number <= last; ++number) {
    if (ArticleOffset(base, kind, number) == -1) continue;
    ++span.count;
    if (span.first == 0) span.first = number;
    span.last = number;
  }
  return span;
}

}  // namespace

GroupSpan ArticleSpan(Session& slot, BaseReader& base, char kind) {
  if (base.Owner() != nullptr) return OwnedSpan(slot, base, kind);
  if (kind == 'M') {
    const MsgDirSpan span = MsgDirArticleSpan(base);
    NoteCount(slot, span.count);
    return GroupSpan{span.count, span.first, span.last};
  }
  const std::int32_t count = MessageCount(slot, base, kind);
  return count <= 0 ? GroupSpan{count, 0, 0} : GroupSpan{count, FirstArticleNo, count};
}

std::int32_t AreaMessageCount(Session& slot, const AreaList& areas, const Area& area) {
  BaseReader base(area.tag == slot.Group ? slot.BasePath : areas.PathOf(area.tag), ReadMode::InBlocks);
  ServeBaseTo(slot, areas, base);
  return MessageCount(slot, base, area.kind);
}

GroupSpan AreaArticleSpan(Session& slot, const AreaList& areas, const Area& area) {
  BaseReader base(area.tag == slot.Group ? slot.BasePath : areas.PathOf(area.tag), ReadMode::InBlocks);
  ServeBaseTo(slot, areas, base);
  return ArticleSpan(slot, base, area.kind);
}

std::int64_t ArticleOffset(BaseReader& base, char kind, std::int32_t article) {
  const std::int64_t offset = kind == 'M'   ? MsgDirFileOffset(base, article)
                              : kind == 'J' ? JamHeaderOffset(base, article)
                                            : SquishFrameOffset(base, article);
  if (offset == -1 || base.Owner() == nullptr) return offset;
  StoredMessage message;
  return ReadArticleHeader(base, kind, offset, message) && IsMailOf(message, *base.Owner()) ? offset : -1;
}

bool ReadArticleHeader(BaseReader& base, char kind, std::int64_t offset, StoredMessage& message) {
  if (kind == 'M') return ReadMsgDirHeader(base, offset, message);
  return kind == 'J' ? ReadJamHeader(base, offset, message) : ReadSquishHeader(base, offset, message);
}

bool ReadArticleMessage(BaseReader& base, char kind, std::int64_t offset, StoredMessage& message) {
  if (kind == 'M') return ReadMsgDirMessage(base, offset, message);
  return kind == 'J' ? ReadJamMessage(base, offset, message) : ReadSquishMessage(base, offset, message);
}

bool ReadArticleText(BaseReader& base, char kind, std::int64_t offset, std::string_view& text) {
  if (kind == 'M') return ReadMsgDirText(base, offset, text);
  return kind == 'J' ? ReadJamText(base, offset, text) : ReadSquishText(base, offset, text);
}

bool ArticleExists(BaseReader& base, char kind, std::int64_t number, StoredMessage& message) {
  const std::int64_t offset = ArticleOffset(base, kind, static_cast<std::int32_t>(number));
  return offset != -1 && ReadArticleHeader(base, kind, offset, message);
}

std::int32_t FirstArticle(BaseReader& base, char kind, const GroupSpan& span) {
  if (span.count <= 0) return 0;
  StoredMessage message;
  for (std::int32_t number = span.first; number <= span.last; ++number) {
    if (ArticleExists(base, kind, number, message)) return number;
  }
  return 0;
}

std::optional<std::uint64_t> ArticleDigest(BaseReader& base, char kind, std::int64_t offset) {
  if (kind == 'M') return MsgDirMessageDigest(base, offset);
  return kind == 'J' ? JamMessageDigest(base, offset) : SquishMessageDigest(base, offset);
}

std::optional<std::uint64_t> ArticleShape(BaseReader& base, char kind, std::int64_t offset) {
  if (kind == 'M') return std::nullopt;
  return kind == 'J' ? JamMessageShape(base, offset) : SquishMessageShape(base, offset);
}

}  // namespace drav
