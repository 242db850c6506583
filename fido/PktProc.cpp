// The posting gate's POST command: refused until the packet writer is in place.
// Every POST answers 440 for now.
#include "fido/PktProc.h"

#include "server/NntpSrv.h"

namespace drav {

bool CmdPost(NNServ& slot, ServerComponent& server) {
  SendReply(slot, server, 440, "posting not allowed");
  return true;
}

}  // namespace drav
