// Reader of JAM message bases (their files are tabled in base_records.h): message counts,
// header offsets and stored messages. Offsets are file offsets; -1 means no such message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"

namespace drav {

std::int32_t JamMsgCount(BaseReader& base);
std::int64_t JamHeaderOffset(BaseReader& base, std::int32_t article);
// Reads the message whose header is at that offset into message: its header fields and
// subfields, and with ReadJamMessage its text lines as well (none when the .jdt file cannot
// be opened). The strings message holds are reused, so a walk over many messages allocates
// little. False, with message empty, when the fixed header is not all in the file.
bool ReadJamHeader(BaseReader& base, std::int64_t headerOffset, StoredMessage& message);
bool ReadJamMessage(BaseReader& base, std::int64_t headerOffset, StoredMessage& message);
// The text of the message whose header is at that offset, as stored (lines ended by CR),
// in the base's text buffer until its next read; empty when the .jdt file cannot be opened.
// False when the fixed header is not all in the file.
bool ReadJamText(BaseReader& base, std::int64_t headerOffset, std::string_view& text);
// A digest of what the message at that offset holds as stored: its date, subfields and
// text, the fields ReadJamMessage gives but the ReplyTo number. Any change a writer makes to
// them changes it; renumbering and moving the message do not. None when the fixed header is
// not all in the file.
std::optional<std::uint64_t> JamMessageDigest(BaseReader& base, std::int64_t headerOffset);
// The same fields as JamMessageDigest, with the text's place and length in the .jdt file in
// place of the text, from the header alone: a message whose header keeps its digest holds
// the text it held, unless the text was rewritten where it lies at the same length.
std::optional<std::uint64_t> JamMessageShape(BaseReader& base, std::int64_t headerOffset);
// A digest of what the writer put in that message: its date, its subfields but the SEEN-BY
// and PATH ones, and its text up to its last origin line (WrittenPartOf): not what the
// systems it passes add, nor the links and flags that tossers and readers change. None
// when the fixed header is not all in the file.
std::optional<std::uint64_t> JamContentDigest(BaseReader& base, std::int64_t headerOffset);
// The message number of the first index record (the base header's BaseMsgNum), by which a
// ReplyTo number names an article: ReplyTo - BaseMsgNum + FirstArticleNo. 0 when the base
// header cannot be read.
std::uint32_t JamBaseMsgNum(BaseReader& base);
// Reads the MSGID and REPLY subfields and the ReplyTo number of the message whose header is
// at that offset, from the header and its subfields alone (a later subfield of a kind
// replacing an earlier, as for the message's other fields). False, with links empty, when
// the fixed header is not all in the file.
bool ReadJamLinks(BaseReader& base, std::int64_t headerOffset, StoredLinks& links);

}  // namespace drav
