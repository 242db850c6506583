// Values made safe for reply lines: CR and LF (and TAB, for overview fields) become blanks
// wherever they stand, also across the eight-byte steps of the scan, and nothing else changes.
#include <gtest/gtest.h>

#include <string>

#include "nntp/article_head.h"

namespace drav {
namespace {

std::string Reference(std::string value, bool tabToo) {
  for (char& c : value) {
    if (c == '\r' || c == '\n' || (tabToo && c == '\t')) c = ' ';
  }
  return value;
}

TEST(HeaderValues, ControlCharactersBecomeBlanksAtEveryPosition) {
  const std::string text = "Subject of \x8d\xe0\xa5\xa2 twenty-three\x01\x1f bytes";
  for (const char control : {'\r', '\n', '\t', '\x01'}) {
    for (std::size_t at = 0; at <= text.size(); ++at) {
      std::string value = text;
      value.insert(at, 1, control);
      SCOPED_TRACE(at);
      std::string header = "Subject: ";
      AppendHeaderValue(header, value);
      EXPECT_EQ(header, "Subject: " + Reference(value, false));
      std::string overview = "1\t";
      AppendOverviewField(overview, value);
      EXPECT_EQ(overview, "1\t" + Reference(value, true));
    }
  }
}

}  // namespace
}  // namespace drav
