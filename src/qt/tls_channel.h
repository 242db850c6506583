// The TLS channel of a connection: the server side of TLS on its non-blocking socket, made
// from the loaded context, behind the same interface as the plain socket.
#pragma once

#include <memory>
#include <string>

#include "qt/socket_channel.h"
#include "qt/tls_context.h"

namespace drav {

// The TLS layer on the socket, in the accepting state; null when none can be made, with the
// TLS library's reason in problem.
std::unique_ptr<SocketChannel> OpenTlsChannel(const TlsContext& context, int descriptor, std::string& problem);

}  // namespace drav
