// The reading and listing commands of the command table: LIST and its kin, GROUP, NEXT,
// ARTICLE, XOVER and XHDR (POST has a header of its own).
#pragma once

#include <string>

#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// Command handlers: each gets the command line, trimmed and in upper case.
void CmdList(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdListNewsgroups(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdListExtensions(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdModeReader(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdNewgroups(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdGroup(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdNext(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdArticle(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdXover(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdXhdr(Session& slot, Transport& server, ServiceState& state, const std::string& line);

}  // namespace drav
