// The server's TLS context on OpenSSL: TLS 1.2 and later, no renegotiation, writes that may
// be partial from a buffer that moves, and the certificate chain and key loaded and checked.
#include "qt/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string>
#include <utility>

#include "core/files.h"

namespace drav {

namespace {

// An encrypted key is refused rather than asked a passphrase for on the terminal. The call
// fails, and notes that it was asked: a key tried with an empty passphrase instead would be
// refused only as far as the padding of its decrypted bytes happened to show the wrong key.
int NoPassphrase(char*, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  return -1;
}

// The file's own reason when it cannot be read at all, else the TLS library's.
std::string FileProblem(const std::string& what, const std::string& path) {
  const std::string unreadable = UnreadableReason(path);
  const std::string reason = unreadable.empty() ? TakeTlsError() : unreadable;
  ERR_clear_error();
  return "cannot load " + what + " " + path + ": " + reason;
}

}  // namespace

std::string TakeTlsError() {
  const char* data = nullptr;
  int flags = 0;
  const unsigned long error = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
  std::string text = "unknown error";
  if (const char* reason = error == 0 ? nullptr : ERR_reason_error_string(error)) {
    text = reason;
  } else if (error != 0) {
    text = "error " + std::to_string(ERR_GET_REASON(error));
  }
  // What the library adds about the case at hand: "Expecting: CERTIFICATE".
  if (data != nullptr && (flags & ERR_TXT_STRING) != 0 && *data != '\0') text += std::string(" (") + data + ")";
  ERR_clear_error();
  return text;
}

LoadedTls LoadTlsContext(const std::string& certificatePath, const std::string& keyPath) {
  LoadedTls loaded;
  ERR_clear_error();
  TlsContext context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!context) {
    loaded.problem = "cannot make a TLS context: " + TakeTlsError();
    return loaded;
  }
  SSL_CTX* ctx = context.get();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
  bool passphraseAsked = false;
  SSL_CTX_set_default_passwd_cb(ctx, NoPassphrase);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, &passphraseAsked);
  if (SSL_CTX_use_certificate_chain_file(ctx, certificatePath.c_str()) != 1) {
    loaded.problem = FileProblem("TLS certificate", certificatePath);
    return loaded;
  }
  const bool keyLoaded = SSL_CTX_use_PrivateKey_file(ctx, keyPath.c_str(), SSL_FILETYPE_PEM) == 1;
  SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
  if (!keyLoaded && passphraseAsked) {
    ERR_clear_error();
    loaded.problem = "cannot load TLS key " + keyPath + ": it is encrypted, and no passphrase can be given";
    return loaded;
  }
  if (!keyLoaded) {
    loaded.problem = FileProblem("TLS key", keyPath);
    return loaded;
  }
  if (SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    loaded.problem = "TLS key " + keyPath + " does not belong to the certificate " + certificatePath;
    return loaded;
  }
  loaded.context = std::move(context);
  return loaded;
}

}  // namespace drav
