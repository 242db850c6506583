// The twelve settings, named by their stored value names, with their built-in defaults, and
// the version texts. The service holds the record in force; the configuration store loads it.
#pragma once

#include <string>

#include "core/version.h"

namespace drav {

enum class ArticleEncoding { Koi8R, Win1251 };

// A clearly placeholder 4D address; operators set their own.
inline constexpr const char* DefaultFtnAddress = "2:5020/9999.99";

struct SettingsRecord {
  bool UseFQDN = true;
  ArticleEncoding Encoding = ArticleEncoding::Koi8R;
  std::string AreasBbsPath;   // the configuration store fills the absolute defaults
  std::string WorkPath;
  std::string MailerInbound;
  std::string Port = "119";
  std::string FidoAddress = DefaultFtnAddress;
  std::string PktAddress = DefaultFtnAddress;
  std::string AllowAddrMask = "*";
  std::string DenyAddrMask;
  std::string PostAddrMask = "localhost";
  std::string PostFlag;
};

}  // namespace drav
