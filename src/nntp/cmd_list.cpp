// The group list commands: LIST, LIST NEWSGROUPS, NEWGROUPS, LIST EXTENSIONS and
// MODE READER. The listings walk the shared area list, which a reload may shorten meanwhile.
#include <cstdio>

#include "msgbase/area_list.h"
#include "nntp/service_core.h"
#include "core/text_fields.h"

namespace drav {

namespace {

// The tag and kind of area i, copied: the list may be replaced in the next yield.
bool TakeArea(std::size_t i, std::string& tag, char& kind) {
  if (i >= AreaList.size() || i >= AreaKinds.size()) return false;
  tag = AreaTag(AreaList[i]);
  kind = AreaKinds[i] == "J" ? 'J' : 'S';
  return true;
}

}  // namespace

void CmdList(Session& slot, Transport& server, const std::string&) {
  const SocketId socket = slot.Socket;
  SendReply(slot, server, ReplyCode::ListFollows, "list of newsgroups follows");
  slot.Reply.clear();
  const char* flag = slot.PostAllowed ? "y" : "n";
  const std::size_t areas = AreaList.size();
  std::string tag;
  char kind = 'S';
  AreaWalk walk;
  for (std::size_t i = 0; i < areas; ++i) {
    if (!StillServes(slot, socket)) return;
    if (!TakeArea(i, tag, kind)) break;
    const std::int32_t last = AreaMessageCount(slot, kind, walk, i, tag);
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %d %d ", static_cast<int>(last),
                  static_cast<int>(slot.FirstNo));
    server.LetEventsRun();
    if (!StillServes(slot, socket)) return;
    slot.Reply.push_back(tag + numbers + flag);
  }
  slot.Reply.emplace_back(".");
  SendLines(slot, server, slot.Reply);
}

void CmdListNewsgroups(Session& slot, Transport& server, const std::string&) {
  const SocketId socket = slot.Socket;
  SendReply(slot, server, ReplyCode::ListFollows, "list of newsgroups follows");
  slot.Reply.clear();
  const std::size_t areas = AreaList.size();
  std::string tag;
  char kind = 'S';
  AreaWalk walk;
  for (std::size_t i = 0; i < areas; ++i) {
    if (!StillServes(slot, socket) || !TakeArea(i, tag, kind)) break;
    server.LetEventsRun();
    if (!StillServes(slot, socket)) break;
    if (AreaMessageCount(slot, kind, walk, i, tag) >= 0) slot.Reply.push_back(tag + '\t' + LowerAscii(tag));
  }
  slot.Reply.emplace_back(".");
  SendLines(slot, server, slot.Reply);
}

void CmdListExtensions(Session& slot, Transport& server, const std::string&) {
  SendReply(slot, server, ReplyCode::SyntaxError, "syntax error");
}

void CmdModeReader(Session& slot, Transport& server, const std::string&) {
  SendReply(slot, server, slot.PostAllowed ? ReplyCode::PostingAllowed : ReplyCode::PostingProhibited, "Ok");
}

void CmdNewgroups(Session& slot, Transport& server, const std::string&) {
  SendReply(slot, server, ReplyCode::NewGroupsFollow, "list of new newsgroups follows");
  SendLine(slot, server, ".");
}

}  // namespace drav
