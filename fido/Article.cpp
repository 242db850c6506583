// A posted Internet article turned into FTN echomail text: the header lines become the
// AREA line, kludges, names and subject; the text ends with a tearline and an origin line.
#include <cstddef>
#include <string>
#include <string_view>

#include "fido/PktProc.h"
#include "util/Settings.h"
#include "util/Tools32.h"

namespace drav {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The text of a header line behind its name, as received and trimmed of bytes 0 to 32.
std::string_view RawValue(const std::string& line, std::string_view prefix) {
  return std::string_view(line).substr(prefix.size());
}
std::string HeaderValue(const std::string& line, std::string_view prefix) {
  return TrimControls(RawValue(line, prefix));
}

// Delphi-style Copy: count bytes from the 1-based position; empty when out of range.
std::string CopyText(const std::string& text, long position, long count) {
  if (position < 1 || count <= 0 || position > static_cast<long>(text.size())) return {};
  return text.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count));
}

// What the From header gives: the name (at most 36 bytes) and the sender address.
void TakeFrom(std::string value, FtnMessage& message, std::string& senderAddress) {
  const std::size_t bracket = value.find('<');
  if (bracket != std::string::npos) {
    senderAddress = value.substr(bracket + 1);
    if (!senderAddress.empty() && senderAddress.back() == '>') senderAddress.pop_back();
    value = TrimControls(std::string_view(value).substr(0, bracket));
  }
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  message.FromName = value.substr(0, FtnNameLength);
}

// "<local@domain>" becomes "domain local8": the domain without its last byte, then the
// eight bytes that follow the first one.
std::string MsgIdKludge(const std::string& value) {
  const std::size_t at = value.find('@');
  const long p = at == std::string::npos ? 0 : static_cast<long>(at) + 1;
  const long length = static_cast<long>(value.size());
  return "\x01MSGID: " + CopyText(value, p + 1, length - p - 1) + " " + CopyText(value, 2, 8);
}

}  // namespace

FtnMessage ConvertArticle(NNServ& slot) {
  FtnMessage message;
  LineList& text = slot.Text;
  std::string senderAddress;
  std::string fromLine;
  std::string originText = std::string("this message was posted by DRAV v") + VersionText;

  // The header pass: every header line is taken, turned into a kludge or dropped; i ends
  // at the empty line that closes the header, or past the last line.
  const auto at = [&text](std::size_t index) { return text.begin() + static_cast<long>(index); };
  std::size_t i = 0;
  while (i < text.size()) {
    std::string upper = UpperAscii(text[i]);
    if (upper.empty()) {
      // An X-Comment-To line right after the empty line still belongs to the header.
      if (i + 1 >= text.size() || !StartsWith(UpperAscii(text[i + 1]), "X-COMMENT-TO:")) break;
      text.erase(at(i));
      if (i + 1 < text.size() && !text[i + 1].empty()) {
        text.insert(at(i + 1), std::string());
      }
      upper = UpperAscii(text[i]);
    }
    const std::string& line = text[i];
    bool keep = false;
    if (StartsWith(upper, "FROM:")) {
      TakeFrom(HeaderValue(line, "FROM:"), message, senderAddress);
      fromLine = line;
    } else if (StartsWith(upper, "REPLY-TO:")) {
      text[i] = "\x01RFC-" + line;
      keep = true;
    } else if (StartsWith(upper, "NEWSGROUPS:")) {
      // The first group named; a TAB may separate the name from the list, as a blank may.
      const std::string group = ExtractField(1, RawValue(line, "NEWSGROUPS:"), CharSet(" ,\t"));
      text.erase(at(i));
      text.insert(text.begin(), "AREA:" + group);
      ++i;
      continue;
    } else if (StartsWith(upper, "SUBJECT:")) {
      message.Subject = HeaderValue(line, "SUBJECT:").substr(0, FtnSubjectLength);
    } else if (StartsWith(upper, "X-COMMENT-TO:")) {
      message.ToName = HeaderValue(line, "X-COMMENT-TO:").substr(0, FtnNameLength);
    } else if (StartsWith(upper, "REFERENCES:")) {
      text[i] = "\x01REPLY: " + HeaderValue(line, "REFERENCES:");
      keep = true;
    } else if (StartsWith(upper, "MESSAGE-ID:")) {
      text[i] = MsgIdKludge(HeaderValue(line, "MESSAGE-ID:"));
      keep = true;
    } else if (StartsWith(upper, "ORGANIZATION:")) {
      originText = HeaderValue(line, "ORGANIZATION:");
    }
    if (keep) {
      ++i;
    } else {
      text.erase(at(i));
    }
  }

  // The From line as received stands between the kludges and the body.
  text.insert(at(i), fromLine);
  if (text.size() > i + 2 && text[i + 1].empty() && text[i + 2].empty()) text.erase(at(i + 1));
  text.insert(at(1), std::string("\x01REPLYTO: ") + UucpGateAddress + " UUCP");
  text.insert(at(1), "\x01REPLYADDR: " + senderAddress);

  if (text.back() == ".") text.pop_back();
  if (!text.back().empty()) text.emplace_back();
  text.push_back(std::string("--- DRAV v") + VersionText);
  text.push_back(" * Origin: " + originText + " (" + Settings.FidoAddress + ")");
  return message;
}

}  // namespace drav
