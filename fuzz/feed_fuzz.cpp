// Fuzzes what the feed reads from outside: the history file's text (as parsed, and as a real
// file read, pruned and appended to) and the Path check of a fed article; entries written
// back must parse to themselves, and a Path led by the identity must always hold it.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "nntp/feed_article.h"
#include "nntp/feed_history.h"
#include "tools/fixtures/FixtureFiles.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  for (const FeedHistoryEntry& entry : ParseFeedHistory(bytes)) {
    const std::vector<FeedHistoryEntry> back = ParseFeedHistory(FeedHistoryLine(entry) + "\n");
    if (back.size() != 1 || back[0].messageId != entry.messageId || back[0].takenAt != entry.takenAt ||
        back[0].peer != entry.peer)
      std::abort();
  }

  static const fixtures::TempDir dir;
  const std::string path = dir.File("feed-history");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
  FeedHistory history;
  std::string problem;
  history.Use(path, 1 + (size > 0 ? data[0] % 30 : 0), 1800000000, problem);
  std::string failure;
  history.Record("<fuzz@example.org>", "192.0.2.1", 1800000000, failure);
  if (!history.Has("<fuzz@example.org>") || !history.CameFrom("<fuzz@example.org>", "192.0.2.1")) std::abort();
  FeedHistory again;
  again.Use(path, 30, 1800000000, problem);
  if (!again.Has("<fuzz@example.org>")) std::abort();

  const std::size_t split = bytes.find('\n');
  const std::string_view identity = bytes.substr(0, split == std::string_view::npos ? 0 : split);
  const std::string_view pathValue = split == std::string_view::npos ? bytes : bytes.substr(split + 1);
  PathHoldsIdentity(pathValue, identity);
  if (PathHoldsIdentity(pathValue, "")) std::abort();
  const bool plain = identity.find_first_of("! \t") == std::string_view::npos && !identity.empty();
  if (plain && !PathHoldsIdentity(std::string(identity) + "!" + std::string(pathValue), identity)) std::abort();
  return 0;
}
