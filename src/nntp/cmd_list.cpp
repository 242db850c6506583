// The group list commands: LIST, LIST NEWSGROUPS, NEWGROUPS, LIST EXTENSIONS and
// MODE READER. A listing walks the area list in force when it began, whatever a reload does.
#include <cstdio>

#include "core/text_fields.h"
#include "msgbase/area_list.h"
#include "nntp/commands.h"
#include "nntp/group_base.h"
#include "nntp/session.h"

namespace drav {

namespace {

// MODE READER answers after this pause of its own connection.
constexpr int ModeReaderPauseMs = 1000;

}  // namespace

ReplyStream CmdList(Session& slot, ServiceState& state, std::string) {
  const AreaListSnapshot areas = state.areas;
  co_yield ReplyLine(ReplyCode::ListFollows, "list of newsgroups follows");
  const char* flag = slot.PostAllowed ? "y" : "n";
  for (const Area& area : areas->Areas()) {
    const std::int32_t last = AreaMessageCount(slot, *areas, area);
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %d %d ", static_cast<int>(last),
                  static_cast<int>(slot.FirstNo));
    co_yield area.tag + numbers + flag;
  }
  co_yield std::string(".");
}

ReplyStream CmdListNewsgroups(Session& slot, ServiceState& state, std::string) {
  const AreaListSnapshot areas = state.areas;
  co_yield ReplyLine(ReplyCode::ListFollows, "list of newsgroups follows");
  for (const Area& area : areas->Areas()) {
    if (AreaMessageCount(slot, *areas, area) >= 0) {
      co_yield area.tag + '\t' + LowerAscii(area.tag);
    } else {
      co_await Checkpoint{};
    }
  }
  co_yield std::string(".");
}

ReplyStream CmdListExtensions(Session&, ServiceState&, std::string) {
  co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
}

ReplyStream CmdModeReader(Session& slot, ServiceState&, std::string) {
  co_await PauseFor{ModeReaderPauseMs};
  co_yield ReplyLine(slot.PostAllowed ? ReplyCode::PostingAllowed : ReplyCode::PostingProhibited, "Ok");
}

ReplyStream CmdNewgroups(Session&, ServiceState&, std::string) {
  co_yield ReplyLine(ReplyCode::NewGroupsFollow, "list of new newsgroups follows");
  co_yield std::string(".");
}

}  // namespace drav
