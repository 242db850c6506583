// The peer addresses the limit per address counts together: an IPv4 address by itself, an
// IPv6 address by its /64 network, which one subscriber is commonly given whole.
#pragma once

#include <string>

#include "nntp/session.h"

namespace drav {

// The group of a peer address in text form: the IPv4 address itself, "prefix::/64" for an
// IPv6 address (a zone index dropped), and any other text as it is.
std::string AddressGroup(const std::string& address);
// How many of the table's connections come from the group.
int ConnectionsFromGroup(const SlotTable& slots, const std::string& group);

}  // namespace drav
