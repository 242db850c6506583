// The command dispatcher: one line per call, an article line after POST or a command line
// matched against the command table, and the argument text the commands share.
#pragma once

#include <cstddef>
#include <string>

#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// Reads the next whole line waiting on the connection. After POST it is a line of the
// article; otherwise the command it names begins, its reply becoming the slot's Reply.
// False when no whole line is waiting.
bool HandleNextLine(Session& slot, Transport& server, ServiceState& state);
// The command line after its first count characters, trimmed of bytes 0x00 to 0x20.
std::string ArgumentsAfter(const std::string& line, std::size_t count);

}  // namespace drav
