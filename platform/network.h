#ifndef VELMORA_PLATFORM_NETWORK_H
#define VELMORA_PLATFORM_NETWORK_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One network interface with a link-layer (hardware) address.
struct LinkAddress {
  std::string name;
  bool loopback = false;
  std::array<uint8_t, 6> bytes{};
};

// The interfaces that have a six-byte link-layer address, in the system's
// order. False when the interface list cannot be read.
bool listLinkAddresses(std::vector<LinkAddress>& out);

}  // namespace platform

#endif
