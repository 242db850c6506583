// JAM base reader: message counts from the .jhr base header, header offsets from the .jdx
// index, message headers and subfields from the .jhr file and texts from the .jdt file.
#include "msgbase/jam_reader.h"

#include <optional>
#include <string_view>
#include <vector>

#include "msgbase/base_records.h"
#include "msgbase/message_text.h"
#include "core/digest.h"
#include "core/unix_time.h"
#include "core/files.h"

namespace drav {

namespace {

constexpr BaseFormat JamFormat{".jhr", JamActiveMsgsAt, ".jdx", JamIndexSize, JamIndexHdrOffsetAt};

// Reads the message header at offset and its subfields (cut to what the file holds) into
// the base's record buffer; gives the length of the subfields, or -1 when the fixed header
// is not all in the file.
std::int64_t ReadHeaderAndSubfields(BaseReader& base, std::int64_t headerOffset) {
  if (headerOffset < 0) return -1;
  ByteFile* file = base.File(BaseFileKind::Header, JamFormat.headerExtension);
  if (file == nullptr) return -1;
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  const std::uint64_t at = static_cast<std::uint64_t>(headerOffset);
  const std::size_t have = ReadAhead(*file, at, buffer);
  if (have < JamHeaderSize) return -1;
  const std::uint64_t subfieldLen = LoadU32(buffer.data() + JamSubfieldLenAt);
  const std::size_t held = ReadOn(*file, at, buffer, have, JamHeaderSize + subfieldLen);
  return held < JamHeaderSize ? 0 : static_cast<std::int64_t>(held - JamHeaderSize);
}

// The fields of the fixed header and the subfields in the record buffer.
void TakeHeaderFields(const std::vector<unsigned char>& buffer, std::int64_t subfieldLen, StoredMessage& message) {
  ClearHeaderFields(message);
  message.Written = UnixToDateTime(static_cast<std::int32_t>(LoadU32(buffer.data() + JamDateWrittenAt)));
  message.ReplyTo = LoadU32(buffer.data() + JamReplyToAt);
  ParseJamSubfields(buffer.data() + JamHeaderSize, static_cast<std::size_t>(subfieldLen), message);
}

// The header fields and subfields of the message at offset; false, with message empty,
// when the fixed header is not all in the file.
bool ReadHeaderFields(BaseReader& base, std::int64_t headerOffset, StoredMessage& message) {
  const std::int64_t subfieldLen = ReadHeaderAndSubfields(base, headerOffset);
  if (subfieldLen < 0) {
    message = StoredMessage();
    return false;
  }
  TakeHeaderFields(base.RecordBuffer(), subfieldLen, message);
  return true;
}

}  // namespace

std::int32_t JamMsgCount(BaseReader& base) { return CountMessages(base, JamFormat); }

std::int64_t JamHeaderOffset(BaseReader& base, std::int32_t article) {
  const std::int64_t offset = MessageOffset(base, article, JamFormat);
  return offset == JamNoHeader ? -1 : offset;
}

std::uint32_t JamBaseMsgNum(BaseReader& base) {
  ByteFile* file = base.File(BaseFileKind::Header, JamFormat.headerExtension);
  unsigned char field[4];
  if (file == nullptr || ReadBytesAt(*file, JamBaseMsgNumAt, field, sizeof field) != sizeof field) return 0;
  return LoadU32(field);
}

bool ReadJamLinks(BaseReader& base, std::int64_t headerOffset, StoredLinks& links) {
  links.MsgId.clear();
  links.Reply.clear();
  links.RfcMessageId.clear();
  links.ReplyLink = 0;
  const std::int64_t subfieldLen = ReadHeaderAndSubfields(base, headerOffset);
  if (subfieldLen < 0) return false;
  const std::vector<unsigned char>& buffer = base.RecordBuffer();
  links.ReplyLink = LoadU32(buffer.data() + JamReplyToAt);
  ForEachJamSubfield(buffer.data() + JamHeaderSize, static_cast<std::size_t>(subfieldLen),
                     [&links](std::uint16_t loId, std::string_view data) {
                       if (loId == 4) links.MsgId.assign(data);
                       if (loId == 5) links.Reply.assign(data);
                       if (loId == 2000) TakeKludge(data, RfcMessageIdKludge, links.RfcMessageId);
                     });
  return true;
}

bool ReadJamHeader(BaseReader& base, std::int64_t headerOffset, StoredMessage& message) {
  if (!ReadHeaderFields(base, headerOffset, message)) return false;
  message.Text.clear();
  return true;
}

std::optional<std::uint64_t> JamMessageDigest(BaseReader& base, std::int64_t headerOffset) {
  const std::int64_t subfieldLen = ReadHeaderAndSubfields(base, headerOffset);
  if (subfieldLen < 0) return std::nullopt;
  // Of the fixed header, the fields TakeHeaderFields takes that the rest does not hold: a
  // pack renumbers a message and moves its text, and leaves its digest as it was. (The
  // message a ReplyTo names is the caller's to weigh.)
  const std::vector<unsigned char>& header = base.RecordBuffer();
  const std::uint64_t written = DigestOf(header.data() + JamDateWrittenAt, 4);
  const std::uint64_t digest =
      DigestOf(header.data() + JamHeaderSize, static_cast<std::size_t>(subfieldLen), written);
  ByteFile* file = base.File(BaseFileKind::Text, ".jdt");
  if (file == nullptr) return digest;
  std::vector<unsigned char>& text = base.TextBuffer();
  const std::size_t held = ReadOn(*file, LoadU32(header.data() + JamTxtOffsetAt), text, 0,
                                  LoadU32(header.data() + JamTxtLenAt));
  return DigestOf(text.data(), held, digest);
}

std::optional<std::uint64_t> JamMessageShape(BaseReader& base, std::int64_t headerOffset) {
  const std::int64_t subfieldLen = ReadHeaderAndSubfields(base, headerOffset);
  if (subfieldLen < 0) return std::nullopt;
  const std::vector<unsigned char>& header = base.RecordBuffer();
  std::uint64_t digest = DigestOf(header.data() + JamDateWrittenAt, 4);
  digest = DigestOf(header.data() + JamTxtOffsetAt, 4, digest);
  digest = DigestOf(header.data() + JamTxtLenAt, 4, digest);
  return DigestOf(header.data() + JamHeaderSize, static_cast<std::size_t>(subfieldLen), digest);
}

std::optional<std::uint64_t> JamContentDigest(BaseReader& base, std::int64_t headerOffset) {
  constexpr std::uint16_t seenBy = 2001, path = 2002;
  const std::int64_t subfieldLen = ReadHeaderAndSubfields(base, headerOffset);
  if (subfieldLen < 0) return std::nullopt;
  const std::vector<unsigned char>& header = base.RecordBuffer();
  std::uint64_t digest = DigestOf(header.data() + JamDateWrittenAt, 4);
  ForEachJamSubfield(header.data() + JamHeaderSize, static_cast<std::size_t>(subfieldLen),
                     [&digest](std::uint16_t loId, std::string_view data) {
                       if (loId == seenBy || loId == path) return;
                       digest = DigestOf(&loId, sizeof loId, digest);
                       digest = DigestOf(data, digest);
                     });
  std::string_view text;
  if (!ReadJamText(base, headerOffset, text)) return std::nullopt;
  return DigestOf(WrittenPartOf(text), digest);
}

bool ReadJamText(BaseReader& base, std::int64_t headerOffset, std::string_view& text) {
  text = {};
  if (ReadHeaderAndSubfields(base, headerOffset) < 0) return false;
  ByteFile* file = base.File(BaseFileKind::Text, ".jdt");
  if (file == nullptr) return true;
  const std::vector<unsigned char>& header = base.RecordBuffer();
  std::vector<unsigned char>& bytes = base.TextBuffer();
  const std::size_t held = ReadOn(*file, LoadU32(header.data() + JamTxtOffsetAt), bytes, 0,
                                  LoadU32(header.data() + JamTxtLenAt));
  text = std::string_view(reinterpret_cast<const char*>(bytes.data()), held);
  return true;
}

bool ReadJamMessage(BaseReader& base, std::int64_t headerOffset, StoredMessage& message) {
  if (!ReadHeaderFields(base, headerOffset, message)) return false;
  ByteFile* file = base.File(BaseFileKind::Text, ".jdt");
  if (file == nullptr) {
    message.Text.clear();
    return true;
  }
  const std::vector<unsigned char>& header = base.RecordBuffer();
  const std::uint64_t txtOffset = LoadU32(header.data() + JamTxtOffsetAt);
  const std::uint64_t txtLen = LoadU32(header.data() + JamTxtLenAt);
  std::vector<unsigned char>& text = base.TextBuffer();
  const std::size_t held = ReadOn(*file, txtOffset, text, 0, txtLen);
  MessageTextToLines(reinterpret_cast<const char*>(text.data()), held, message.Text);
  message.TextChrs = TextChrsOf(message.Text);
  return true;
}

}  // namespace drav
