// The log-in and the encryption of a connection: AUTHINFO USER and PASS (RFC 4643) and
// STARTTLS (RFC 4642), and what CAPABILITIES offers of them.
#pragma once

#include <string>

#include "nntp/reply_stream.h"
#include "nntp/session.h"

namespace drav {

// Both take the command line trimmed; AUTHINFO's keeps the letter case it was sent in.
ReplyStream CmdAuthinfo(Session& slot, ServiceState& state, std::string line);
ReplyStream CmdStartTls(Session& slot, ServiceState& state, std::string line);

// What CAPABILITIES lists for this connection now. AUTHINFO USER: a users file is set, the
// connection has not logged in yet, and it is encrypted or comes from a loopback address.
// STARTTLS: the certificate and key are loaded, and the connection is neither encrypted nor
// logged in.
bool OffersAuthinfoUser(const Session& slot, const ServiceState& state);
bool OffersStartTls(const Session& slot, const ServiceState& state);

}  // namespace drav
