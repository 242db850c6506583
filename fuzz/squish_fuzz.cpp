// Fuzzes the Squish reader: the input is a .sqd and a .sqi file (see FuzzFiles.h); the
// count, the index look-up and both reads (with the messages' conversion to the article
// code page) run on the article numbers the base claims (the first 256 and the last ones);
// then the Message-ID index of the base, whose every Message-ID must lead back to an article
// no later than its own.
#include <cstdint>

#include "msgbase/message_id_index.h"
#include "msgbase/squish_reader.h"
#include "nntp/group_base.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FuzzFiles.h"
#include "core/settings.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fixtures::TempDir dir;
  static const std::string path = dir.File("base");
  const std::vector<std::string> files = fixtures::SplitFuzzInput(data, size, 2);
  fixtures::WriteWholeFile(path + ".sqd", files[0]);
  fixtures::WriteWholeFile(path + ".sqi", files[1]);
  const ArticleEncoding encoding = size % 2 == 0 ? ArticleEncoding::Koi8R : ArticleEncoding::Win1251;
  BaseReader base(path, size % 3 == 0 ? ReadMode::AsAsked : ReadMode::InBlocks);
  StoredMessage message;  // one for all reads, as a command walking a range keeps one
  for (const std::int32_t n : fixtures::ArticleNumbers(SquishMsgCount(base))) {
    const std::int64_t offset = SquishFrameOffset(base, n);
    ReadArticleHeader(base, 'S', offset, encoding, message);
    ReadArticleMessage(base, 'S', offset, encoding, message);
  }
  const MessageIdIndex index = ReadMessageIdIndex(path, 'S', encoding);
  for (const std::int32_t n : fixtures::ArticleNumbers(index.Count())) {
    const std::string_view id = index.MessageIdAt(n);
    const std::int32_t found = id.empty() ? 0 : index.ArticleOf(id);
    if (!id.empty() && (found < 1 || found > n || index.MessageIdAt(found) != id)) __builtin_trap();
    index.ParentMessageId(n);
  }
  return 0;
}
