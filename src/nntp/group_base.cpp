// The base readers of a group's kind: JAM for 'J', Squish otherwise, so that every command
// reads both kinds of base through the same calls, and gets messages in the article code page.
#include "nntp/group_base.h"

#include "core/code_page.h"
#include "core/text_fields.h"
#include "msgbase/jam_reader.h"
#include "msgbase/squish_reader.h"
#include "nntp/session.h"

namespace drav {

namespace {

std::int32_t NoteCount(Session& slot, std::int32_t count) {
  if (count >= 0) slot.FirstNo = FirstArticleNo;
  return count;
}

// The message in the article code page. Names, subject and text are converted; so are a
// JAM message's subfields, but not the values taken from kludges (Squish's MSGID kludge,
// JAM's REPLYADDR and RFC-REPLY-TO), which stand as stored.
bool ForReading(bool read, char kind, ArticleEncoding encoding, StoredMessage& message, bool withText = true) {
  if (!read) return false;
  ReadingConversionInPlace(message.From, encoding);
  ReadingConversionInPlace(message.To, encoding);
  ReadingConversionInPlace(message.Subject, encoding);
  if (kind == 'J') {
    ReadingConversionInPlace(message.FromAddr, encoding);
    ReadingConversionInPlace(message.ToAddr, encoding);
    ReadingConversionInPlace(message.MsgId, encoding);
  }
  if (withText) {
    for (std::string& line : message.Text) ReadingConversionInPlace(line, encoding);
  }
  return true;
}

}  // namespace

std::int32_t MessageCount(Session& slot, BaseReader& base, char kind) {
  return NoteCount(slot, kind == 'J' ? JamMsgCount(base) : SquishMsgCount(base));
}

std::int32_t AreaMessageCount(Session& slot, const AreaList& areas, const Area& area) {
  BaseReader base(area.tag == slot.Group ? slot.BasePath : areas.PathOf(area.tag), ReadMode::InBlocks);
  return MessageCount(slot, base, area.kind);
}

std::int64_t ArticleOffset(BaseReader& base, char kind, std::int32_t article) {
  return kind == 'J' ? JamHeaderOffset(base, article) : SquishFrameOffset(base, article);
}

bool ReadArticleHeader(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                       StoredMessage& message) {
  return ForReading(kind == 'J' ? ReadJamHeader(base, offset, message) : ReadSquishHeader(base, offset, message),
                    kind, encoding, message);
}

bool ReadArticleMeasure(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                        StoredMessage& message) {
  return ForReading(kind == 'J' ? ReadJamMessage(base, offset, message) : ReadSquishMessage(base, offset, message),
                    kind, encoding, message, !ConversionKeepsSizes(encoding));
}

bool ConversionKeepsSizes(ArticleEncoding encoding) { return encoding != ArticleEncoding::Utf8; }

bool ReadStoredHeader(BaseReader& base, char kind, std::int64_t offset, StoredMessage& message) {
  return kind == 'J' ? ReadJamHeader(base, offset, message) : ReadSquishHeader(base, offset, message);
}

bool ReadArticleMessage(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                        StoredMessage& message) {
  return ForReading(kind == 'J' ? ReadJamMessage(base, offset, message) : ReadSquishMessage(base, offset, message),
                    kind, encoding, message);
}

}  // namespace drav
