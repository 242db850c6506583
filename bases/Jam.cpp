// JAM base reader: message counts from the .jhr base header, header offsets from the .jdx
// index, message headers and subfields from the .jhr file and texts from the .jdt file.
#include "bases/Jam.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bases/BaseRecords.h"
#include "bases/MessageText.h"
#include "util/FileOp32.h"

namespace drav {

namespace {

std::vector<unsigned char>& HeaderBuffer() {
  thread_local std::vector<unsigned char> buffer;
  return buffer;
}

std::vector<unsigned char>& TextBuffer() {
  thread_local std::vector<unsigned char> buffer;
  return buffer;
}

// Reads the message header at offset into the slot's JamHeader and its subfields into the
// header buffer (cut to what the file holds); gives their length, or -1 when the fixed
// header is not all in the file (nothing is then changed).
std::int64_t ReadHeaderAndSubfields(NNServ& slot, std::int64_t headerOffset) {
  ByteFile* file = OpenBaseFile(slot, slot.BasePath, BaseFileKind::Header, JamFormat.headerExtension);
  if (file == nullptr) return -1;
  std::vector<unsigned char>& buffer = HeaderBuffer();
  const std::uint64_t at = static_cast<std::uint64_t>(headerOffset);
  const std::size_t have = ReadAhead(*file, at, buffer);
  if (have < JamHeaderSize) return -1;
  std::memcpy(slot.JamHeader.data(), buffer.data(), JamHeaderSize);
  const std::uint64_t subfieldLen = LoadU32(buffer.data() + JamSubfieldLenAt);
  const std::size_t held = ReadOn(*file, at, buffer, have, JamHeaderSize + subfieldLen);
  return held < JamHeaderSize ? 0 : static_cast<std::int64_t>(held - JamHeaderSize);
}

}  // namespace

std::int32_t JamMsgCount(NNServ& slot, const std::string& tag) { return BaseMsgCount(slot, tag, JamFormat); }

std::int32_t JamAreaCount(NNServ& slot, AreaWalk& walk, std::size_t index, const std::string& tag) {
  return BaseMsgCountOfArea(slot, walk, index, tag, JamFormat);
}

std::int32_t JamLastNo(NNServ& slot, const std::string& tag) { return JamMsgCount(slot, tag); }

std::int64_t JamHeaderOffset(NNServ& slot, std::int32_t article) {
  const std::int64_t offset = BaseMessageOffset(slot, article, JamFormat);
  return offset == JamNoHeader ? -1 : offset;
}

void ReadJamHeader(NNServ& slot, std::int64_t headerOffset) {
  if (headerOffset < 0) return;
  const std::int64_t subfieldLen = ReadHeaderAndSubfields(slot, headerOffset);
  if (subfieldLen < 0) return;
  ParseJamSubfields(slot, HeaderBuffer().data() + JamHeaderSize, static_cast<std::size_t>(subfieldLen));
}

void ReadJamMessage(NNServ& slot, std::int64_t headerOffset) {
  if (headerOffset < 0) return;
  const std::int64_t subfieldLen = ReadHeaderAndSubfields(slot, headerOffset);
  if (subfieldLen < 0) return;
  ByteFile* file = OpenBaseFile(slot, slot.BasePath, BaseFileKind::Text, ".jdt");
  if (file == nullptr) return;
  const std::uint64_t txtOffset = LoadU32(slot.JamHeader.data() + JamTxtOffsetAt);
  const std::uint64_t txtLen = LoadU32(slot.JamHeader.data() + JamTxtLenAt);
  std::vector<unsigned char>& text = TextBuffer();
  const std::size_t held = ReadOn(*file, txtOffset, text, 0, txtLen);
  MessageTextToLines(slot, reinterpret_cast<const char*>(text.data()), held);
  ParseJamSubfields(slot, HeaderBuffer().data() + JamHeaderSize, static_cast<std::size_t>(subfieldLen));
}

std::uint32_t JamDateWritten(const NNServ& slot) { return LoadU32(slot.JamHeader.data() + JamDateWrittenAt); }

std::uint32_t JamReplyTo(const NNServ& slot) { return LoadU32(slot.JamHeader.data() + JamReplyToAt); }

}  // namespace drav
