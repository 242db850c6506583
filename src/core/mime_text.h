// The MIME pieces a posted article's text is read with: head unfolding, Content-Type and
// Content-Transfer-Encoding, format=flowed, the first text/plain part of a multipart body;
// what walks the lines of an article is sliced work, in time linear in the lines' bytes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/code_page.h"
#include "core/line_list.h"
#include "core/sliced_work.h"

namespace drav {

// The fields of a head (its lines up to the empty line): a line that begins with a blank or
// a tab continues the field before it and is joined to it as it is, so only the line end
// goes (RFC 5322). A continuation with no field before it stands as a field of its own.
Sliced<LineList> UnfoldHeader(std::span<const std::string> lines);
// The value of the last field of that name in unfolded fields, the name matched without
// letter case, bytes 0 to 32 removed at both ends; nullopt when there is no such field.
std::optional<std::string> FieldValue(std::span<const std::string> fields, std::string_view name);

struct ContentType {
  std::string type = "text";  // type and subtype in lower case
  std::string subtype = "plain";
  std::string charset;        // the charset parameter in lower case; empty when there is none
  bool flowed = false;        // format=flowed
  bool delsp = false;         // delsp=yes
  std::string boundary;       // as given
};
// A Content-Type value: type/subtype and the parameters, quoted or not, comments passed
// over. A value without a readable type/subtype is text/plain, as RFC 2045 has it.
ContentType ParseContentType(std::string_view value);

// How a body was transferred: 7bit, 8bit, binary and unknown values are taken as they are.
enum class TransferEncoding { AsIs, QuotedPrintable, Base64 };
TransferEncoding ParseTransferEncoding(std::string_view value);
// Body lines with their transfer encoding undone, split again into lines at CR LF, LF or a
// lone CR where the decoded bytes hold line ends. Bad input is decoded as far as it reads.
Sliced<LineList> DecodeBody(std::span<const std::string> lines, TransferEncoding encoding);

// format=flowed lines (RFC 3676) joined back into the lines they were made from: a line that
// ends in a blank runs on into the next one of the same quote depth (with delsp, losing that
// blank), the stuffed blank at the start goes, "-- " stays a line of its own. Quoted lines
// come out as their ">" marks, one blank, and the text.
Sliced<LineList> JoinFlowedLines(std::span<const std::string> lines, bool delsp);

// A part of a multipart body: its head and the body lines of it, in the lines the part was
// read from, which must outlive it.
struct MimePart {
  LineList fields;  // unfolded
  std::span<const std::string> body;
};
struct TextPart {
  std::optional<MimePart> part;  // the first text/plain part; none when there is none
  bool othersLeftOut = false;    // the body had parts besides that one
};
// The first text/plain part of a multipart body with the boundary, looked for in the nested
// multipart parts too (a few levels deep); a missing closing delimiter ends the last part at
// the end of the body.
Sliced<TextPart> FirstTextPart(std::span<const std::string> body, std::string_view boundary);

// A posted article's text, read as its head says.
struct PostedText {
  LineList lines;              // UTF-8
  bool partsLeftOut = false;   // a multipart article had parts besides the text taken, or no text
  std::string unknownCharset;  // the charset named that no decoder reads; then lines is empty
};
// The text of a posted article from its unfolded head fields and its body lines: the first
// text/plain part of a multipart article, its transfer encoding undone, flowed lines joined,
// read in its charset (defaultCharset when none is named; any charset TextDecoder knows). A
// body that is not text gives no lines and counts as left out.
Sliced<PostedText> ReadPostedText(std::span<const std::string> fields, std::span<const std::string> body,
                                  Charset defaultCharset);

}  // namespace drav
