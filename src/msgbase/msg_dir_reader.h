// Reader of directories of FTS-0001 stored messages (N.msg files, tabled in base_records.h):
// the article numbers, which are the file numbers, and the stored messages of the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"

namespace drav {

// A file is read up to this many bytes; the rest of a longer one is left out.
inline constexpr std::size_t MsgFileReadLimit = 4 << 20;

// The articles of the directory: how many files it holds, the lowest and the highest number
// (0, 0, 0 for none); a count of -1 when the directory cannot be read.
struct MsgDirSpan {
  std::int32_t count = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
};
MsgDirSpan MsgDirArticleSpan(BaseReader& base);
// The number of the last article, which bounds the numbers commands walk; -1 when the
// directory cannot be read.
std::int32_t MsgDirLastNumber(BaseReader& base);
// What the reads below take for an article: its number when the directory holds a file of
// that number, else -1 (a gap: no such article).
std::int64_t MsgDirFileOffset(BaseReader& base, std::int32_t article);

// Reads the message of the article's file into message, with its header fields alone or
// with its text lines (those up to the last origin line, the kludge lines taken out). The
// kludges give MSGID and CHRS, REPLYADDR and RFC-REPLY-TO; netmail (a message with an INTL,
// FMPT or TOPT kludge, or without an origin line) gives the header's addresses as FromAddr
// and ToAddr, zones and nets from its INTL kludge, points from FMPT and TOPT. False, with message empty, when there is no such file
// or it is shorter than the header.
bool ReadMsgDirHeader(BaseReader& base, std::int64_t article, StoredMessage& message);
bool ReadMsgDirMessage(BaseReader& base, std::int64_t article, StoredMessage& message);
// The text of the article's file without its kludge lines, each line ended by CR, in the
// base's text buffer until its next read; false as above.
bool ReadMsgDirText(BaseReader& base, std::int64_t article, std::string_view& text);
// A digest of all the article's file holds (header and text, as far as it is read); none
// when there is no such file or it is shorter than the header.
std::optional<std::uint64_t> MsgDirMessageDigest(BaseReader& base, std::int64_t article);
// A digest of what the writer of the article put in it: the names, subject and date of the
// header and the text up to the tear and origin lines, without what tossers change (times
// read, reply links, attributes, SEEN-BY and PATH); none as above.
std::optional<std::uint64_t> MsgDirContentDigest(BaseReader& base, std::int64_t article);
// Reads the MSGID and REPLY kludge values and the header's replyTo number (an article
// number of the directory) of the article's file. False, with links empty, as above.
bool ReadMsgDirLinks(BaseReader& base, std::int64_t article, StoredLinks& links);

}  // namespace drav
