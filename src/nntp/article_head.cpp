// The head values that the article, overview and header commands derive from a stored
// message: the date, the sender address when the base gives none (the MSGID's address or the
// origin line's), the Message-ID and the From value, and values made safe for a reply line.
#include "nntp/article_head.h"

#include <cstdint>
#include <cstring>

#include "core/date_time.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "nntp/group_base.h"

namespace drav {

namespace {

// True when one of the eight bytes of the word is below 0x20 (a control character).
bool HasControlByte(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  return ((word - 0x20 * ones) & ~word & 0x80 * ones) != 0;
}

void AppendReplacing(std::string& line, std::string_view value, bool tabToo) {
  const std::size_t start = line.size();
  line.append(value);
  // Control characters are rare in values: eight bytes are tested at a time, and only a
  // word that holds one is looked at byte by byte.
  char* c = line.data() + start;
  char* const end = line.data() + line.size();
  while (c != end) {
    if (end - c >= 8) {
      std::uint64_t word;
      std::memcpy(&word, c, sizeof word);
      if (!HasControlByte(word)) {
        c += 8;
        continue;
      }
    }
    for (char* const stop = end - c >= 8 ? c + 8 : end; c != stop; ++c) {
      if (*c == '\r' || *c == '\n' || (tabToo && *c == '\t')) *c = ' ';
    }
  }
}

void LoadText(BaseReader& base, ArticleSource& source) {
  if (source.textLoaded) return;
  ReadArticleMessage(base, source.kind, source.offset, source.encoding, source.message);
  source.textLoaded = true;
}

}  // namespace

void AppendHeaderValue(std::string& line, std::string_view value) {
  AppendReplacing(line, value, false);
}

void AppendOverviewField(std::string& line, std::string_view value) {
  AppendReplacing(line, value, true);
}

bool FindOriginAddress(const LineList& text, std::string& address) {
  static const CharSet parentheses("()");
  // The topmost origin line decides.
  for (const std::string& line : text) {
    if (line.compare(0, 10, " * Origin:") != 0) continue;
    address = ExtractField(FieldCount(line, parentheses), line, parentheses);
    TrimToDigits(address);
    return true;
  }
  return false;
}

std::string ArticleDate(const StoredMessage& message) { return Rfc822Date(message.Written); }

void FillSenderAddress(BaseReader& base, ArticleSource& source) {
  if (!source.message.FromAddr.empty()) return;
  std::string word = ExtractField(1, source.message.MsgId, CharSet(" "));
  if (IsFtnAddress(word)) {
    source.message.FromAddr = std::move(word);
    return;
  }
  // Reading the whole message gives the fields as stored: the address is empty again.
  LoadText(base, source);
  std::string origin;
  if (FindOriginAddress(source.message.Text, origin)) {
    source.message.FromAddr = std::move(origin);
  } else {
    source.message.FromAddr = std::move(word);
  }
}

ArticleHead DeriveArticleHead(BaseReader& base, ArticleSource& source) {
  FillSenderAddress(base, source);
  const StoredMessage& message = source.message;
  return ArticleHead{FromValue(message.From, message.ReplyAddr, message.RfcReplyTo, message.FromAddr),
                     MessageIdOf(message.MsgId), ArticleDate(message), std::string()};
}

}  // namespace drav
