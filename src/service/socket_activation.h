// The listening socket a service manager may pass at start (systemd's socket activation:
// LISTEN_PID names this process, LISTEN_FDS counts the sockets from descriptor 3 on).
#pragma once

namespace drav {

// The first listening socket's descriptor (3) when one was passed to this process, -1
// otherwise. The variables are removed either way, so that no child takes them for its own.
int TakePassedListeningSocket();

}  // namespace drav
