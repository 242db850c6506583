// The head values that the article, overview and header commands derive from a stored
// message: the date, the sender address when the base gives none (the MSGID's address or the
// origin line's), the Message-ID and the From value, and values made safe for a reply line.
#include "nntp/article_head.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/charsets.h"
#include "core/date_time.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/message_id_index.h"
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
  ReadArticleMessage(base, source.kind, source.offset, source.message);
  source.textLoaded = true;
}

// A range seldom has more authors than this; past it the values are made anew.
constexpr std::size_t MaxFromValues = 4096;

std::string MakeFromValue(const StoredMessage& message, ServedForm form) {
  const Charset stored = CharsetOfChrs(message.Chrs);
  const std::string name = HeaderTextOf(message.From, stored);
  const std::string display =
      EncodedHeaderTextOf(message.From, stored, HeadCharsetOf(message.From, stored, form), HeaderPart::Phrase);
  return FromValue(display, name, HeaderTextOf(message.ReplyAddr, stored), HeaderTextOf(message.RfcReplyTo, stored),
                   HeaderTextOf(message.FromAddr, stored));
}

}  // namespace

std::string HeaderTextOf(std::string_view stored, Charset charset) {
  std::string text = ToUtf8(stored, charset);
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

std::string EncodedHeaderTextOf(const std::string& stored, Charset charset, Charset served, HeaderPart part) {
  const auto isLineBreak = [](char c) { return c == '\r' || c == '\n'; };
  if (std::none_of(stored.begin(), stored.end(), isLineBreak)) {
    return EncodeStoredHeaderValue(stored, charset, served, WordEncoding::B, part);
  }
  std::string text = stored;
  std::replace_if(text.begin(), text.end(), isLineBreak, ' ');
  return EncodeStoredHeaderValue(text, charset, served, WordEncoding::B, part);
}

Charset HeadCharsetOf(std::string_view stored, Charset charset, ServedForm form) {
  const Charset served = ServedCharsetOf(form.encoding);
  return form.lossless && !HoldsWhole(stored, charset, served) ? Charset::Utf8 : served;
}

std::string SubjectValue(const StoredMessage& message, ServedForm form) {
  const Charset stored = CharsetOfChrs(message.Chrs);
  std::string subject = EncodedHeaderTextOf(message.Subject, stored, HeadCharsetOf(message.Subject, stored, form),
                                            HeaderPart::Text);
  if (std::all_of(subject.begin(), subject.end(), [](char c) { return c == ' ' || c == '\t'; })) return NoSubject;
  return subject;
}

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

namespace {

// The offset of a TZUTC value ("0300", "-0500", also "+0300"), hours and minutes of which
// minutes stay under 60 and hours within the zones of the world; false for any other value.
bool TzUtcOffset(std::string_view value, long& minutesEast) {
  const bool west = !value.empty() && value.front() == '-';
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
  if (value.size() < 3 || value.size() > 4) return false;
  long hhmm = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return false;
    hhmm = hhmm * 10 + (c - '0');
  }
  if (hhmm % 100 >= 60 || hhmm / 100 > 14) return false;
  minutesEast = (hhmm / 100 * 60 + hhmm % 100) * (west ? -1 : 1);
  return true;
}

}  // namespace

std::string ArticleDate(const StoredMessage& message) {
  long minutesEast = 0;
  if (TzUtcOffset(message.TzUtc, minutesEast)) return Rfc822DateAt(message.Written, minutesEast);
  return Rfc822Date(message.Written);
}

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
  std::string from;
  if (source.fromValues == nullptr) {
    from = MakeFromValue(message, source.form);
  } else {
    FromValues& known = *source.fromValues;
    std::string key;
    key.reserve(message.From.size() + message.ReplyAddr.size() + message.RfcReplyTo.size() + message.FromAddr.size() +
                message.Chrs.size() + 5);
    for (const std::string* field :
         {&message.From, &message.ReplyAddr, &message.RfcReplyTo, &message.FromAddr, &message.Chrs}) {
      key += *field;
      key += '\0';
    }
    const auto found = known.find(key);
    if (found != known.end()) {
      from = found->second;
    } else {
      from = MakeFromValue(message, source.form);
      if (known.size() >= MaxFromValues) known.clear();
      known.emplace(std::move(key), from);
    }
  }
  const Charset stored = CharsetOfChrs(message.Chrs);
  std::string commentTo =
      EncodedHeaderTextOf(message.To, stored, HeadCharsetOf(message.To, stored, source.form), HeaderPart::Text);
  if (std::all_of(commentTo.begin(), commentTo.end(), [](char c) { return c == ' ' || c == '\t'; })) commentTo.clear();
  return ArticleHead{std::move(from), SubjectValue(message, source.form),
                     StoredMessageId(base, source.kind, source.offset, source.areaTag, message.MsgId,
                                     message.RfcMessageId),
                     ArticleDate(message), std::string(), std::move(commentTo)};
}

}  // namespace drav
