// Reading a posted article's text by its MIME head: unfolding, the Content-Type and
// transfer encoding fields, flowed lines and multipart bodies, down to UTF-8 lines.
#include "core/mime_text.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/charsets.h"
#include "core/text_decoder.h"
#include "core/text_fields.h"
#include "core/transfer_codings.h"

namespace drav {

namespace {

// How deep FirstTextPart looks into multipart parts within multipart parts.
constexpr int MaxPartDepth = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits bytes into lines at CR LF, LF or a lone CR; a line end at the very end ends the
// last line rather than starting an empty one.
Sliced<LineList> SplitLines(std::string text) {
  LineList lines;
  const std::string_view bytes = text;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    co_await WorkDone{end - start + 1};
    start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  co_return lines;
}

// Passes over a comment in parentheses (nested, with backslash escapes) starting at i.
std::size_t SkipComment(std::string_view text, std::size_t i) {
  int depth = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// A Content-Type value split at its semicolons, with its comments and its blanks outside
// quoted strings removed and its quoted strings read (keeping their blanks and semicolons).
std::vector<std::string> PiecesOf(std::string_view value) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '(') {
      i = SkipComment(value, i);
    } else if (c == ';') {
      pieces.emplace_back();
      ++i;
    } else if (c == '"') {
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        pieces.back() += value[i];
      }
      ++i;
    } else {
      if (static_cast<unsigned char>(c) > ' ') pieces.back() += c;
      ++i;
    }
  }
  return pieces;
}

bool IsDelimiter(std::string_view line, std::string_view delimiter, bool& closing) {
  if (line.substr(0, delimiter.size()) != delimiter) return false;
  std::string_view rest = line.substr(delimiter.size());
  closing = rest.substr(0, 2) == "--";
  if (closing) rest.remove_prefix(2);
  for (const char c : rest) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

Sliced<MimePart> PartOf(std::span<const std::string> lines) {
  std::size_t headEnd = 0;
  while (headEnd < lines.size() && !lines[headEnd].empty()) ++headEnd;
  MimePart part;
  part.fields = co_await UnfoldHeader(lines.first(headEnd));
  if (headEnd < lines.size()) part.body = lines.subspan(headEnd + 1);
  co_return part;
}

ContentType ContentTypeOf(std::span<const std::string> fields) {
  return ParseContentType(FieldValue(fields, "Content-Type").value_or(""));
}

Sliced<TextPart> FindTextPart(std::span<const std::string> body, std::string boundary, int depth);

// One part of a multipart body, taken into what was found in the parts before it: the first
// text/plain part of all is the text, every other part is left out.
Sliced<bool> TakePart(std::span<const std::string> lines, int depth, TextPart& found) {
  MimePart part = co_await PartOf(lines);
  const ContentType type = ContentTypeOf(part.fields);
  if (type.type == "multipart" && depth < MaxPartDepth) {
    TextPart inner = co_await FindTextPart(part.body, type.boundary, depth + 1);
    found.othersLeftOut = found.othersLeftOut || inner.othersLeftOut || (inner.part && found.part);
    if (!found.part) found.part = std::move(inner.part);
  } else if (type.type == "text" && type.subtype == "plain" && !found.part) {
    found.part = std::move(part);
  } else {
    found.othersLeftOut = true;
  }
  co_return true;
}

Sliced<TextPart> FindTextPart(std::span<const std::string> body, std::string boundary, int depth) {
  TextPart found;
  if (boundary.empty()) {
    found.othersLeftOut = true;
    co_return found;
  }
  const std::string delimiter = "--" + boundary;
  std::size_t partStart = 0;
  bool inPart = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    co_await WorkDone{body[i].size() + 1};
    bool closing = false;
    if (!IsDelimiter(body[i], delimiter, closing)) continue;
    if (inPart) co_await TakePart(body.subspan(partStart, i - partStart), depth, found);
    inPart = !closing;
    partStart = i + 1;
    if (closing) co_return found;
  }
  if (inPart) co_await TakePart(body.subspan(partStart), depth, found);
  co_return found;
}

// True when the field's name is the name, compared without letter case; then valueStart is
// where its value begins, behind the colon.
bool NamesField(std::string_view field, std::string_view name, std::size_t& valueStart) {
  if (field.size() <= name.size() || !StartsIgnoringCase(field, name)) return false;
  std::size_t colon = name.size();
  while (colon < field.size() && IsBlank(field[colon])) ++colon;
  if (colon == field.size() || field[colon] != ':') return false;
  valueStart = colon + 1;
  return true;
}

}  // namespace

Sliced<LineList> UnfoldHeader(std::span<const std::string> lines) {
  LineList fields;
  for (const std::string& line : lines) {
    if (!fields.empty() && !line.empty() && IsBlank(line.front())) {
      fields.back() += line;
    } else {
      fields.push_back(line);
    }
    co_await WorkDone{line.size() + 1};
  }
  co_return fields;
}

std::optional<std::string> FieldValue(std::span<const std::string> fields, std::string_view name) {
  const std::string* last = nullptr;
  std::size_t lastValueStart = 0;
  for (const std::string& field : fields) {
    std::size_t valueStart = 0;
    if (NamesField(field, name, valueStart)) {
      last = &field;
      lastValueStart = valueStart;
    }
  }
  if (last == nullptr) return std::nullopt;
  return TrimControls(std::string_view(*last).substr(lastValueStart));
}

ContentType ParseContentType(std::string_view value) {
  ContentType result;
  const std::vector<std::string> pieces = PiecesOf(value);
  const std::string mediaType = LowerAscii(pieces.front());
  const std::size_t slash = mediaType.find('/');
  if (slash != std::string::npos && slash > 0 && slash + 1 < mediaType.size()) {
    result.type = mediaType.substr(0, slash);
    result.subtype = mediaType.substr(slash + 1);
  }
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& text = pieces[i];
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = LowerAscii(text.substr(0, equals));
    const std::string parameter = text.substr(equals + 1);
    if (name == "charset") {
      result.charset = LowerAscii(parameter);
    } else if (name == "format") {
      result.flowed = LowerAscii(parameter) == "flowed";
    } else if (name == "delsp") {
      result.delsp = LowerAscii(parameter) == "yes";
    } else if (name == "boundary") {
      result.boundary = parameter;
    }
  }
  return result;
}

TransferEncoding ParseTransferEncoding(std::string_view value) {
  const std::string name = LowerAscii(TrimControls(value));
  if (name == "quoted-printable") return TransferEncoding::QuotedPrintable;
  if (name == "base64") return TransferEncoding::Base64;
  return TransferEncoding::AsIs;
}

Sliced<LineList> DecodeBody(std::span<const std::string> lines, TransferEncoding encoding) {
  if (encoding == TransferEncoding::AsIs) {
    LineList copied;
    copied.reserve(lines.size());
    for (const std::string& line : lines) {
      copied.push_back(line);
      co_await WorkDone{line.size() + 1};
    }
    co_return copied;
  }
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += '\n';
    co_await WorkDone{line.size() + 1};
  }
  std::string decoded = encoding == TransferEncoding::Base64 ? DecodeBase64(joined) : DecodeQuotedPrintable(joined);
  co_await WorkDone{joined.size()};
  co_return co_await SplitLines(std::move(decoded));
}

Sliced<LineList> JoinFlowedLines(std::span<const std::string> lines, bool delsp) {
  LineList joined;
  std::string paragraph;
  std::size_t paragraphDepth = 0;
  bool open = false;
  const auto close = [&] {
    std::string line(paragraphDepth, '>');
    if (paragraphDepth > 0 && !paragraph.empty()) line += ' ';
    joined.push_back(line + paragraph);
    paragraph.clear();
    open = false;
  };
  for (const std::string& line : lines) {
    const std::size_t depth = std::min(line.find_first_not_of('>'), line.size());
    std::string_view content = std::string_view(line).substr(depth);
    if (!content.empty() && content.front() == ' ') content.remove_prefix(1);
    const bool signature = content == "-- ";
    const bool flowed = !signature && !content.empty() && content.back() == ' ';
    if (flowed && delsp) content.remove_suffix(1);
    if (open && (depth != paragraphDepth || signature)) close();
    paragraphDepth = depth;
    paragraph += content;
    open = true;
    if (!flowed) close();
    co_await WorkDone{line.size() + 1};
  }
  if (open) close();
  co_return joined;
}

Sliced<TextPart> FirstTextPart(std::span<const std::string> body, std::string_view boundary) {
  return FindTextPart(body, std::string(boundary), 0);
}

Sliced<PostedText> ReadPostedText(std::span<const std::string> fields, std::span<const std::string> body,
                                  Charset defaultCharset) {
  PostedText posted;
  ContentType type = ContentTypeOf(fields);
  MimePart chosen;
  std::span<const std::string> partFields = fields;
  std::span<const std::string> partBody = body;
  if (type.type == "multipart") {
    TextPart found = co_await FirstTextPart(body, type.boundary);
    posted.partsLeftOut = found.othersLeftOut || !found.part;
    if (!found.part) co_return posted;
    chosen = std::move(*found.part);
    partFields = chosen.fields;
    partBody = chosen.body;
    type = ContentTypeOf(partFields);
  } else if (type.type != "text") {
    posted.partsLeftOut = true;
    co_return posted;
  }
  TextDecoder decoder = defaultCharset;
  if (!type.charset.empty()) {
    std::optional<TextDecoder> named = TextDecoder::ForMimeName(type.charset);
    if (!named) {
      posted.unknownCharset = type.charset;
      co_return posted;
    }
    decoder = std::move(*named);
  }
  const TransferEncoding encoding =
      ParseTransferEncoding(FieldValue(partFields, "Content-Transfer-Encoding").value_or(""));
  LineList lines = co_await DecodeBody(partBody, encoding);
  if (type.flowed) lines = co_await JoinFlowedLines(lines, type.delsp);
  for (std::string& line : lines) {
    line = decoder.ToUtf8(line);
    co_await WorkDone{line.size() + 1};
  }
  posted.lines = std::move(lines);
  co_return posted;
}

}  // namespace drav
