// The text sizes of an area's articles as overview and HDR give them, kept between commands
// so that a repeated overview reads message headers only; checked against the base files.
#include "nntp/text_sizes.h"

#include <algorithm>

#include "msgbase/base_reader.h"

namespace drav {

std::optional<TextSize> TextSizes::Of(std::int32_t article) const {
  const auto at = static_cast<std::size_t>(article - FirstArticleNo);
  if (article < FirstArticleNo || at >= bytes_.size() || bytes_[at] == Unknown) return std::nullopt;
  return TextSize{bytes_[at], lines_[at]};
}

void TextSizes::Note(std::int32_t article, TextSize size) {
  // Sizes beyond what the fields hold are not kept: such a text is measured each time.
  if (article < FirstArticleNo || size.bytes >= Unknown || size.lines >= Unknown) return;
  const auto at = static_cast<std::size_t>(article - FirstArticleNo);
  if (at >= bytes_.size()) {
    bytes_.resize(at + 1, Unknown);
    lines_.resize(at + 1, Unknown);
  }
  bytes_[at] = static_cast<std::uint32_t>(size.bytes);
  lines_[at] = static_cast<std::uint32_t>(size.lines);
}

std::shared_ptr<TextSizes> TextSizeCache::SizesOf(const std::string& basePath, BaseKind kind,
                                                  ArticleEncoding encoding) {
  std::string key;
  key += kind;
  key += static_cast<char>('0' + static_cast<int>(encoding));
  key += basePath;
  const Stamp stamp{StampOfBase(basePath, kind), kind == 'J' ? StampOfFile(basePath + ".jdt") : FileStamp{}};
  Entry& entry = entries_[key];
  if (entry.sizes && entry.settled && entry.stamp == stamp) return entry.sizes;
  // Files changed within the settle time may change again without a new stamp: sizes noted
  // from them serve this command only.
  const std::int64_t settledBefore = clock_() - MessageIdIndexCache::StampSettleTime;
  entry.stamp = stamp;
  entry.settled = std::max({stamp.base.header.modifiedNs, stamp.base.index.modifiedNs, stamp.text.modifiedNs}) <
                  settledBefore;
  entry.sizes = std::make_shared<TextSizes>();
  return entry.sizes;
}

}  // namespace drav
