#include "platform/network.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

bool listLinkAddresses(std::vector<LinkAddress>& out) {
  out.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_name) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    if (ll->sll_halen != 6) continue;
    LinkAddress a;
    a.name = it->ifa_name;
    a.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    std::memcpy(a.bytes.data(), ll->sll_addr, 6);
    out.push_back(a);
  }
  freeifaddrs(list);
  return true;
}

}  // namespace platform
