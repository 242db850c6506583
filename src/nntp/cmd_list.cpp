// The group list commands: LIST, LIST NEWSGROUPS, NEWGROUPS, LIST EXTENSIONS and
// MODE READER. A listing walks the area list in force when it began, whatever a reload does.
#include <cstdio>

#include "core/text_fields.h"
#include "msgbase/area_list.h"
#include "nntp/commands.h"
#include "nntp/group_base.h"
#include "nntp/line_io.h"
#include "nntp/session.h"

namespace drav {

void CmdList(Session& slot, Transport& server, ServiceState& state, const std::string&) {
  const SocketId socket = slot.Socket;
  SendReply(slot, server, ReplyCode::ListFollows, "list of newsgroups follows");
  slot.Reply.clear();
  const char* flag = slot.PostAllowed ? "y" : "n";
  const AreaListSnapshot areas = state.areas;
  for (const Area& area : areas->Areas()) {
    if (!StillServes(slot, socket)) return;
    const std::int32_t last = AreaMessageCount(slot, *areas, area);
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %d %d ", static_cast<int>(last),
                  static_cast<int>(slot.FirstNo));
    server.LetEventsRun();
    if (!StillServes(slot, socket)) return;
    slot.Reply.push_back(area.tag + numbers + flag);
  }
  slot.Reply.emplace_back(".");
  SendLines(slot, server, slot.Reply);
}

void CmdListNewsgroups(Session& slot, Transport& server, ServiceState& state, const std::string&) {
  const SocketId socket = slot.Socket;
  SendReply(slot, server, ReplyCode::ListFollows, "list of newsgroups follows");
  slot.Reply.clear();
  const AreaListSnapshot areas = state.areas;
  for (const Area& area : areas->Areas()) {
    if (!StillServes(slot, socket)) break;
    server.LetEventsRun();
    if (!StillServes(slot, socket)) break;
    if (AreaMessageCount(slot, *areas, area) >= 0) slot.Reply.push_back(area.tag + '\t' + LowerAscii(area.tag));
  }
  slot.Reply.emplace_back(".");
  SendLines(slot, server, slot.Reply);
}

void CmdListExtensions(Session& slot, Transport& server, ServiceState&, const std::string&) {
  SendReply(slot, server, ReplyCode::SyntaxError, "syntax error");
}

void CmdModeReader(Session& slot, Transport& server, ServiceState&, const std::string&) {
  SendReply(slot, server, slot.PostAllowed ? ReplyCode::PostingAllowed : ReplyCode::PostingProhibited, "Ok");
}

void CmdNewgroups(Session& slot, Transport& server, ServiceState&, const std::string&) {
  SendReply(slot, server, ReplyCode::NewGroupsFollow, "list of new newsgroups follows");
  SendLine(slot, server, ".");
}

}  // namespace drav
