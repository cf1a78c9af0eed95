#pragma once
// The login types a network adapter may ask the host for.

#include <cstdint>

/// How the host logs in before sending the request.
enum NALoginType : std::int32_t {
  naltSTANDARDLOGIN = 0,
  naltANONYMOUSLOGIN = 1,
  naltENSURELOGINONLY = 2,
};
static_assert(sizeof(NALoginType) == 4, "NALoginType is a 32-bit enumeration");
