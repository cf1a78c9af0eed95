#pragma once
// The one heap seam of the value classes. Every block a value class owns comes from here,
// so a test can make the heap run dry at a chosen allocation and watch the failure path.

#include <cstddef>

class OLAHeap {
 public:
  /// realloc semantics: null `block` allocates; returns null (block untouched) on failure.
  static void* Reallocate(void* block, std::size_t size);
  /// malloc semantics; null on failure.
  static void* Allocate(std::size_t size);
  static void Release(void* block);

  /// Test control: the next `successes` requests succeed, every later one fails, until Reset.
  static void FailAfter(long successes);
  /// Test control: the next `successes` requests succeed, the one after them fails, and every
  /// later one succeeds again (until Reset), so a sweep can fail each request in turn.
  static void FailOnce(long successes);
  /// Test control: no failure planned, and the request count starts again from 0.
  static void Reset();
  /// Requests (Allocate and Reallocate, failed ones included) since the last Reset, FailAfter or
  /// FailOnce: how many points a sweep has.
  static long Requests();

  /// Makes allocations fail for the lifetime of the object, after `successes` good ones.
  class ScopedFailure {
   public:
    explicit ScopedFailure(long successes = 0) { FailAfter(successes); }
    ~ScopedFailure() { Reset(); }
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;
  };
};
