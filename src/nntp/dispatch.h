// The command dispatcher: one command line per call, matched against the command table, and
// the argument text the commands share.
#pragma once

#include <cstddef>
#include <string>

#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

void DispatchCommand(Session& slot, Transport& server, ServiceState& state, SocketId socket);
// The command line after its first count characters, trimmed of bytes 0x00 to 0x20.
std::string ArgumentsAfter(const std::string& line, std::size_t count);

}  // namespace drav
