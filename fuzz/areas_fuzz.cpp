// Fuzzes the area list: the input is an areas.bbs file, in which "%" stands for a directory
// holding the bases a.jdx and b.sqd; every loaded tag is then looked up.
#include <cstdint>
#include <string>

#include "msgbase/area_list.h"
#include "tools/fixtures/FixtureFiles.h"
#include "core/settings.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fixtures::TempDir dir;
  static const bool made = fixtures::WriteWholeFile(dir.File("a.jdx"), "") && fixtures::WriteWholeFile(dir.File("b.sqd"), "");
  (void)made;
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '%') text += dir.Path();
    else text.push_back(static_cast<char>(data[i]));
  }
  fixtures::WriteWholeFile(dir.File("areas.bbs"), text);
  const AreaList areas = LoadAreaList(dir.File("areas.bbs"));
  for (const Area& area : areas.Areas()) {
    if (area.kind != 'J' && area.kind != 'S' && area.kind != 'M') __builtin_trap();
    const Area* found = areas.Find(area.tag);
    if (!area.tag.empty() && (found == nullptr || found->tag != area.tag)) __builtin_trap();
    (void)areas.KindOf(area.tag);
  }
  (void)areas.KindOf("NO.SUCH.AREA");
  return 0;
}
