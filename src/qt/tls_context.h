// The server side of TLS: a context made from the PEM certificate chain and key the settings
// name, offering TLS 1.2 and later only, and the text of the last TLS error.
#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;

namespace drav {

// A loaded context; connections take their TLS layer from it. Null: TLS is not offered.
using TlsContext = std::shared_ptr<ssl_ctx_st>;

struct LoadedTls {
  TlsContext context;
  // Why the files cannot serve, naming the file and the reason ("cannot load TLS key F: R");
  // empty when they loaded.
  std::string problem;
};

// Loads the certificate chain and its key (an unencrypted key: nobody is there to type a
// passphrase) and checks that they belong together.
LoadedTls LoadTlsContext(const std::string& certificatePath, const std::string& keyPath);

// The reason of the TLS library's oldest pending error, with the detail it gives, and the
// pending errors cleared; "unknown error" when there is none.
std::string TakeTlsError();

}  // namespace drav
