// The consistency scan of JAM and Squish bases: every index record and the message header
// or frame it points to are checked against the sizes of the files that must hold them.
#include "msgbase/base_check.h"

#include <cstdint>

#include "core/files.h"
#include "msgbase/base_records.h"

namespace drav {

namespace {

// One base file, opened for a walk through it.
struct ScannedFile {
  std::string name;
  ByteFile file;
  std::int64_t size = -1;
  explicit ScannedFile(std::string path) : name(std::move(path)) {
    if (!OpenSharedRead(file, name)) return;
    ReadInBlocks(file);
    size = ByteFileSize(file);
  }
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return size >= 0 && offset <= static_cast<std::uint64_t>(size) &&
           length <= static_cast<std::uint64_t>(size) - offset;
  }
  bool Read(std::uint64_t offset, unsigned char* buffer, std::size_t count) {
    return Holds(offset, count) && ReadBytesAt(file, offset, buffer, count) == count;
  }
};

// Records of a kind of fault found: how many, and the first article that has it.
struct Fault {
  std::int64_t count = 0;
  std::int64_t firstArticle = 0;
  void Note(std::int64_t article) {
    if (count++ == 0) firstArticle = article;
  }
};

void TellFault(const Fault& fault, std::int64_t records, const std::string& what, const ScannedFile& file,
               std::vector<std::string>& findings) {
  if (fault.count == 0) return;
  findings.push_back(std::to_string(fault.count) + " of " + std::to_string(records) + " " + what +
                     " past the end of " + file.name + " (" + std::to_string(file.size) +
                     " bytes), the first for article " + std::to_string(fault.firstArticle));
}

// The count the header claims against the whole index records, and an index cut inside a
// record.
void CheckCount(std::int64_t claimed, const ScannedFile& header, const ScannedFile& index, std::size_t recordSize,
                std::vector<std::string>& findings) {
  const std::int64_t records = index.size / static_cast<std::int64_t>(recordSize);
  if (index.size % static_cast<std::int64_t>(recordSize) != 0) {
    findings.push_back(index.name + " ends inside an index record (" + std::to_string(index.size) + " bytes)");
  }
  if (claimed > records) {
    findings.push_back(header.name + " counts " + std::to_string(claimed) + " messages, " + index.name +
                       " holds " + std::to_string(records));
  }
}

// Reads the base header at the start of the file; a file too short for it is a finding.
bool ReadBaseHeader(ScannedFile& file, unsigned char* base, std::size_t size, std::vector<std::string>& findings) {
  if (file.Read(0, base, size)) return true;
  findings.push_back(file.name + " is shorter than its base header (" + std::to_string(file.size) + " bytes)");
  return false;
}

std::vector<std::string> JamDamage(const std::string& path) {
  std::vector<std::string> findings;
  ScannedFile header(path + ".jhr"), index(path + ".jdx"), text(path + ".jdt");
  if (header.size < 0 || index.size < 0) return findings;
  unsigned char base[JamBaseSize];
  if (!ReadBaseHeader(header, base, sizeof base, findings)) return findings;
  CheckCount(LoadU32(base + JamActiveMsgsAt), header, index, JamIndexSize, findings);
  const std::int64_t records = index.size / static_cast<std::int64_t>(JamIndexSize);
  Fault headersOutside, textsOutside;
  for (std::int64_t k = 0; k < records; ++k) {
    unsigned char record[JamIndexSize];
    if (!index.Read(static_cast<std::uint64_t>(k) * JamIndexSize, record, sizeof record)) break;
    const std::uint32_t at = LoadU32(record + JamIndexHdrOffsetAt);
    if (at == JamNoHeader) continue;
    unsigned char fixed[JamHeaderSize];
    if (!header.Read(at, fixed, sizeof fixed) || !header.Holds(at + JamHeaderSize, LoadU32(fixed + JamSubfieldLenAt))) {
      headersOutside.Note(k + 1);
      continue;
    }
    if (!text.Holds(LoadU32(fixed + JamTxtOffsetAt), LoadU32(fixed + JamTxtLenAt))) textsOutside.Note(k + 1);
  }
  TellFault(headersOutside, records, "message headers lie", header, findings);
  if (text.size >= 0) TellFault(textsOutside, records, "message texts lie", text, findings);
  return findings;
}

std::vector<std::string> SquishDamage(const std::string& path) {
  std::vector<std::string> findings;
  ScannedFile data(path + ".sqd"), index(path + ".sqi");
  if (data.size < 0 || index.size < 0) return findings;
  unsigned char base[SquishBaseSize];
  if (!ReadBaseHeader(data, base, sizeof base, findings)) return findings;
  CheckCount(LoadU32(base + SquishNumMsgAt), data, index, SquishIndexSize, findings);
  const std::int64_t records = index.size / static_cast<std::int64_t>(SquishIndexSize);
  Fault framesOutside;
  for (std::int64_t k = 0; k < records; ++k) {
    unsigned char record[SquishIndexSize];
    if (!index.Read(static_cast<std::uint64_t>(k) * SquishIndexSize, record, sizeof record)) break;
    const std::uint32_t at = LoadU32(record + SquishIndexOfsAt);
    unsigned char frame[SquishFrameSize];
    if (!data.Read(at, frame, sizeof frame) || !data.Holds(at + SquishFrameSize, LoadU32(frame + SquishMsgLengthAt))) {
      framesOutside.Note(k + 1);
    }
  }
  TellFault(framesOutside, records, "message frames lie", data, findings);
  return findings;
}

}  // namespace

std::vector<std::string> BaseDamage(const Area& area) {
  return area.kind == 'J' ? JamDamage(area.path) : SquishDamage(area.path);
}

}  // namespace drav
