// The POST command: the article collected up to its "." line and posted through the gate,
// with the bounds and the work file it keeps.
#pragma once

#include <cstddef>

#include "core/date_time.h"
#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// A posted article longer than this (its lines with their line ends) is dropped.
inline constexpr std::size_t MaxArticleBytes = 1024 * 1024;

// The name of the work file in WorkPath that keeps a copy of the last posted article.
inline constexpr const char* PostWorkFile = "post.msg";

// POST, and every arrival of the article's lines after it. The settings in force give the
// addresses, the directories and the flag file; the service's clock dates the packet.
void CmdPost(Session& slot, Transport& server, ServiceState& state, const std::string& line);

}  // namespace drav
