// Newsgroup wildmats: the patterns are tried from the last one back, so the first that
// matches there is the last that matches, and decides.
#include "core/newsgroup_wildmat.h"

#include "core/wildmat.h"

namespace drav {

bool MatchWildmat(std::string_view wildmat, std::string_view name) {
  std::string_view rest = wildmat;
  while (true) {
    const std::size_t comma = rest.rfind(',');
    std::string_view pattern = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    const bool negated = pattern.starts_with('!');
    if (negated) pattern.remove_prefix(1);
    if (MatchMask(pattern, name)) return !negated;
    if (comma == std::string_view::npos) return false;
    rest = rest.substr(0, comma);
  }
}

}  // namespace drav
