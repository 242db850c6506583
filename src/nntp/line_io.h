// The line reader and the reply writer: command lines byte by byte out of a connection,
// reply lines into its output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "nntp/reply_codes.h"
#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// The longest command line kept; the bytes of a longer line are read to its end and dropped.
inline constexpr std::size_t MaxLineLength = 4096;

// Reading and writing. ReadLine gives true with a whole line; when the line was longer than
// MaxLineLength (a line of a posted article: than the article's bound), only its first bytes
// up to that length are given and *tooLong is set.
bool ReadLine(Session& slot, Transport& server, std::string& line, bool* tooLong = nullptr);
// Writing never waits: a line goes to the slot's Unsent bytes, and from there as far as the
// transport takes it. FlushUnsent hands over more; true once nothing is left unsent.
void SendLine(Session& slot, Transport& server, std::string_view text);
void SendReply(Session& slot, Transport& server, ReplyCode code, std::string_view text);
bool FlushUnsent(Session& slot, Transport& server);

}  // namespace drav
