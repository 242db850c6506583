// Reader of Squish message bases (their files are tabled in base_records.h): message counts,
// frame offsets and stored messages. Offsets are file offsets; -1 means no such message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"

namespace drav {

std::int32_t SquishMsgCount(BaseReader& base);
std::int64_t SquishFrameOffset(BaseReader& base, std::int32_t article);
// Reads the message of the frame at that offset into message, with its header only (no text
// lines) or with its text (the lines up to the last origin line). The strings message holds
// are reused, so a walk over many messages allocates little. False, with message empty,
// when the frame's fixed headers are not all in the file.
bool ReadSquishHeader(BaseReader& base, std::int64_t frameOffset, StoredMessage& message);
bool ReadSquishMessage(BaseReader& base, std::int64_t frameOffset, StoredMessage& message);
// The text of the message in the frame at that offset, as stored (lines ended by CR, the
// SEEN-BY and PATH lines still in it), in the base's record buffer until its next read.
// False when the frame's fixed headers are not all in the file.
bool ReadSquishText(BaseReader& base, std::int64_t frameOffset, std::string_view& text);
// A digest of all the message in the frame at that offset holds as stored: its XMSG header,
// control information and text. None when the fixed headers are not all in the file.
std::optional<std::uint64_t> SquishMessageDigest(BaseReader& base, std::int64_t frameOffset);
// The same fields as SquishMessageDigest, with the frame's place and the text's length in
// place of the text, from the frame's headers and control information alone.
std::optional<std::uint64_t> SquishMessageShape(BaseReader& base, std::int64_t frameOffset);
// A digest of what the writer put in that message: its names, subject, addresses and date
// of writing, control information and text up to its last origin line (WrittenPartOf); not
// the SEEN-BY and PATH lines the systems it passes add, nor the attributes, the arrival date
// and the reply links that tossers, linkers and readers change. None as above.
std::optional<std::uint64_t> SquishContentDigest(BaseReader& base, std::int64_t frameOffset);
// The UMSGID in the index record of article, by which a replyto names a message; -1 when
// there is no such record.
std::int64_t SquishUmsgId(BaseReader& base, std::int32_t article);
// Reads the MSGID and REPLY kludge values (each as the MSGID of ReadSquishHeader) and the
// replyto UMSGID of the frame at that offset, from its headers and control information
// alone. False, with links empty, when the frame's fixed headers are not all in the file.
bool ReadSquishLinks(BaseReader& base, std::int64_t frameOffset, StoredLinks& links);

}  // namespace drav
