// What the service core's tests share: the service reset to its built-in state, the sent
// bytes split into lines and the greeting of the built version.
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

// The greeting of a connection in that slot, with posting allowed or not, without its CR LF.
std::string Greeting(bool post, int slotNo);

}  // namespace drav::test
