// What the service core's tests share: the service reset to its built-in state and the
// sent bytes split into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nntp/session.h"

namespace drav::test {

// The service as a test starts it: built-in settings, no areas, a fresh slot table.
void ResetService(SlotTable& slots);

// Splits sent bytes into lines, each without its CR LF; a last line without CR LF is kept.
std::vector<std::string> Lines(std::string_view output);

}  // namespace drav::test
