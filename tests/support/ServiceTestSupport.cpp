// The service core's test helpers: a reset to built-in settings with the gate's address, no areas
// and fresh slots, a line splitter for what the service sent and the greeting of the built version.
#include "support/ServiceTestSupport.h"

#include "core/version.h"
#include "msgbase/area_list.h"
#include "nntp/slots.h"
#include "nntp/session.h"

namespace drav::test {

void ResetService(SlotTable& slots) {
  slots.shared = ServiceState{};
  // The gate's own address, which the settings leave to the operator.
  slots.shared.settings.FidoAddress = slots.shared.settings.PktAddress = "2:5020/9999";
  slots.shared.settings.UucpGateAddress = "2:5020/9999";
  InitSlotTable(slots);
}

std::vector<std::string> Lines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    const std::size_t end = output.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(output);
      break;
    }
    lines.emplace_back(output.substr(0, end));
    output.remove_prefix(end + 2);
  }
  return lines;
}

std::string Greeting(bool post, int slotNo) {
  return std::string(post ? "200" : "201") + " DRAV news server " + VersionText + " ready -" + (post ? "" : " no") +
         " posting allowed " + std::to_string(slotNo) + "/8";
}

}  // namespace drav::test
