// Conversions between CP866 (the bases' code page) and the article code pages KOI8-R and
// Windows-1251, with fixed tables of our own; the reading and posting pair by the encoding.
#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

namespace drav {

std::string OemToKoi(std::string_view text);
std::string KoiToOem(std::string_view text);
std::string OemToWin(std::string_view text);
std::string WinToOem(std::string_view text);

// The pair of an encoding: Windows-1251 takes the Windows tables, every other encoding the
// KOI8-R ones (UTF-8 included, until it has a conversion of its own).

// CP866 to the article code page of the encoding.
std::string ReadingConversion(std::string_view text, ArticleEncoding encoding);
// The same conversion of a text in place, without an allocation.
void ReadingConversionInPlace(std::string& text, ArticleEncoding encoding);
// The article code page of the encoding to CP866.
std::string PostingConversion(std::string_view text, ArticleEncoding encoding);

}  // namespace drav
