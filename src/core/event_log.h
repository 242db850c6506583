// The operator's log as the lower layers write to it: one line per event, handed to a sink
// the program sets (standard error for dravd, the log window for drav).
#pragma once

#include <functional>
#include <string_view>

namespace drav {

// Takes one event's line, without a time stamp or a line end; an empty sink drops it.
using EventLog = std::function<void(std::string_view line)>;

inline void WriteLog(const EventLog& log, std::string_view line) {
  if (log) log(line);
}

}  // namespace drav
