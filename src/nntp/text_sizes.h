// The text sizes of an area's articles as overview and HDR give them, kept between commands
// so that a repeated overview reads message headers only; checked against the base files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "core/settings.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/article_text.h"

namespace drav {

// The sizes noted for one base in one served charset, valid while its files stay as they were.
class TextSizes {
 public:
  std::optional<TextSize> Of(std::int32_t article) const;
  void Note(std::int32_t article, TextSize size);

 private:
  static constexpr std::uint32_t Unknown = 0xFFFFFFFFu;
  std::vector<std::uint32_t> bytes_;  // article n at n - 1
  std::vector<std::uint32_t> lines_;
};

// The sizes of the bases seen so far. Each use compares the base's files (headers, index and,
// for JAM, texts) with the stamps the sizes were noted under and starts afresh when they
// differ, or when they had changed shortly before the sizes were noted, so that a tosser's
// change is seen by the next command.
class TextSizeCache {
 public:
  TextSizeCache() = default;
  explicit TextSizeCache(FileClock clock) : clock_(clock) {}

  std::shared_ptr<TextSizes> SizesOf(const std::string& basePath, BaseKind kind, ArticleEncoding encoding);
  void Clear() { entries_.clear(); }

 private:
  struct Stamp {
    BaseStamp base;
    FileStamp text;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    bool settled = false;
    std::shared_ptr<TextSizes> sizes;
  };
  FileClock clock_ = FileClockNow;
  std::unordered_map<std::string, Entry> entries_;  // by kind, encoding and base path
};

}  // namespace drav
