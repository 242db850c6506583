// The list of text lines that message texts, articles and multi-line replies are made of:
// one string per line, without its line end.
#pragma once

#include <string>
#include <vector>

namespace drav {

using LineList = std::vector<std::string>;

}  // namespace drav
