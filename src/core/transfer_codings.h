// The transfer codings of RFC 2045 and 2047: base64 both ways, quoted-printable bodies and
// the Q text of encoded words read back; decoding never fails on what a peer sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace drav {

// The bytes in base64, padded with "=" to a multiple of four characters, on one line.
std::string EncodeBase64(std::string_view bytes);
// The same, appended to a text.
void AppendBase64(std::string& text, std::string_view bytes);
// The bytes that the base64 characters of a text spell. Every other character (line ends,
// blanks, junk) is passed over; the first "=" ends the data, and bits left over at the end
// that make no whole byte are dropped.
std::string DecodeBase64(std::string_view text);
// True when the text holds base64 characters only, with at most two "=" at its end.
bool IsBase64Text(std::string_view text);

// A quoted-printable text (lines ending in LF or CR LF) read back to its bytes: blanks at
// the end of a line go, a line ending in "=" runs on into the next, "=" and two hex digits
// give their byte; a "=" followed by anything else stays as it is. Lines end in LF.
std::string DecodeQuotedPrintable(std::string_view text);
// The Q text of an encoded word read back: "_" is the blank, "=" and two hex digits give
// their byte; nullopt when a "=" is followed by anything else.
std::optional<std::string> DecodeQText(std::string_view text);

}  // namespace drav
