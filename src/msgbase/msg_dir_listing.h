// The listing of a directory of FTS-0001 stored messages: its N.msg files by number, and the
// stamps that tell one state of the directory and its files from another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"

namespace drav {

// File numbers above this are not served. A stored message names the message it answers
// and its next reply by 16-bit numbers, so the numbers of a directory stay within them; and
// the article numbers of a directory index dense tables (the Message-ID index, the kept
// overview lines) up to its highest file, which this bounds.
inline constexpr std::int32_t HighestMsgFileNumber = 65535;

struct MsgFileEntry {
  std::int32_t number = 0;
  std::string name;  // the file's name in the directory ("17.msg", "0017.MSG")
  FileStamp stamp;
};

// The regular files named by a number and ".msg" (in any letter case) of a directory, the
// number from 1 to HighestMsgFileNumber, that are no shorter than a message header;
// subdirectories, links, other names and shorter files are left out. Of two names for one
// number the one first in byte order serves.
struct MsgDirListing {
  bool made = false;      // the directory was listed (the listing is made at its first need)
  bool readable = false;  // it could be read
  std::vector<MsgFileEntry> files;  // by number, one per number
  FileStamp directory;    // the directory's own stamp
  FileStamp contents;     // a stamp of the files listed: a digest of their numbers and stamps
                          // as inode, their count as size, the latest modification time
};

// True when the directory at path can be read, without listing it.
bool IsReadableDirectory(const std::string& path);
// Lists the directory at path now.
MsgDirListing ListMsgDir(const std::string& path);
// The listed file of that number; null when the directory holds none.
const MsgFileEntry* FindMsgFile(const MsgDirListing& listing, std::int32_t number);
// The path of a listed file.
std::string MsgFilePath(const std::string& directory, const MsgFileEntry& file);

}  // namespace drav
