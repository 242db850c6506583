// The peer addresses the limit per address counts together: an IPv4 address by itself, an
// IPv6 address by its /64 network, which one subscriber is commonly given whole.
#include "nntp/address_group.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace drav {

std::string AddressGroup(const std::string& address) {
  const std::string withoutZone = address.substr(0, address.find('%'));
  in6_addr ipv6{};
  if (inet_pton(AF_INET6, withoutZone.c_str(), &ipv6) != 1) return address;
  std::memset(ipv6.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, &ipv6, text, sizeof text) == nullptr) return address;
  return std::string(text) + "/64";
}

int ConnectionsFromGroup(const SlotTable& slots, const std::string& group) {
  return static_cast<int>(std::count_if(slots.begin(), slots.end(), [&](const Session& slot) {
    return slot.Connected && slot.PeerGroup == group;
  }));
}

}  // namespace drav
