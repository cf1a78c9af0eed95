#pragma once
// Sets the local zone for the life of a scope and puts the previous one back: tests of local time
// run in a zone of their choosing, whatever the machine's. Zones are named as the zone database
// names them; where the database lacks a name (or the platform has none), `Known()` is false and
// the test skips itself.

#include <string>

#include "platform/Crt.h"

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : known_(CrtHasTimeZone(zone)) {
    if (const char* old = CrtGetEnv("TZ")) {
      had_ = true;
      old_ = old;
    }
    CrtSetTimeZone(zone);
  }
  ~ScopedTimeZone() { CrtSetTimeZone(had_ ? old_.c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  /// Whether the zone database knows the zone this scope set.
  bool Known() const { return known_; }

 private:
  bool known_;
  bool had_ = false;
  std::string old_;
};

/// Skips the current test when the zone database does not know `scope`'s zone.
#define KESTROVE_SKIP_UNKNOWN_ZONE(scope, zone) \
  if (!(scope).Known()) GTEST_SKIP() << "the zone database has no " << (zone)
