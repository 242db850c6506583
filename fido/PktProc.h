// The posting gate: POST reception, the article turned into an FTN echomail message,
// and the FTN packet written into the mailer inbound.
#pragma once

#include <string>

#include "server/NNServ.h"
#include "server/ServerComponent.h"

namespace drav {

inline constexpr const char* UucpGateAddress = "2:5020/9999.98";

struct FtnMessage {
  std::string ToName = "All";
  std::string FromName = "Anon Sender";
  std::string Subject;
};

bool CmdPost(NNServ& slot, ServerComponent& server);
FtnMessage ConvertArticle(NNServ& slot);
bool WritePacket(const std::string& path, NNServ& slot, const FtnMessage& message);
std::string FtnDateText();

}  // namespace drav
