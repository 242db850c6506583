// The reading and listing commands of the command table: LIST and its kin, LISTGROUP and
// NEWNEWS, CAPABILITIES and DATE, GROUP, NEXT and LAST, ARTICLE and its parts, the overview
// and header commands (POST has a header of its own, HELP and QUIT live beside the table).
#pragma once

#include <string>

#include "nntp/reply_codes.h"
#include "nntp/reply_stream.h"
#include "nntp/session.h"

namespace drav {

// Command handlers: each gets the command line, trimmed (its letter case as sent: a
// Message-ID's matters), and yields its reply line by line. The line is taken by value: the handler's frame outlives the caller's.
ReplyStream CmdList(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdListActive(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdListNewsgroups(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdListOverviewFmt(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdListHeaders(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdListExtensions(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdModeReader(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdNewgroups(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdListgroup(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdNewnews(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdCapabilities(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdDate(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdGroup(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdNext(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdLast(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdArticle(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdHead(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdBody(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdStat(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdXover(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdOver(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdXhdr(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdHdr(Session& slot, ServiceState& state, std::string line);

}  // namespace drav
