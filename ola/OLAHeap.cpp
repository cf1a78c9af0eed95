/*
 * Wraps malloc, realloc and free so that chosen requests can be refused. Allocate and Reallocate
 * ask Refuse first, which counts the request and runs down the plan set by FailAfter or FailOnce.
 * Plan and count are shared by the whole process.
 */
#include "ola/OLAHeap.h"

#include <cstdlib>

namespace {
// -1: no failure planned. Otherwise the number of requests still allowed to succeed.
long g_successesLeft = -1;
// Whether only the one request after them fails.
bool g_once = false;
long g_requests = 0;

bool Refuse() {
  ++g_requests;
  if (g_successesLeft < 0) return false;
  if (g_successesLeft == 0) {
    // After FailOnce(2), two requests bring the counter to 0, the third fails here, and -1 lets
    // later ones pass.
    if (g_once) g_successesLeft = -1;
    return true;
  }
  --g_successesLeft;
  return false;
}
}  // namespace

void* OLAHeap::Reallocate(void* block, std::size_t size) {
  if (Refuse()) return nullptr;
  // realloc to size 0 may free the block and return null, which would read as a failure.
  return std::realloc(block, size == 0 ? 1 : size);
}

void* OLAHeap::Allocate(std::size_t size) {
  if (Refuse()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void OLAHeap::Release(void* block) { std::free(block); }

void OLAHeap::FailAfter(long successes) {
  g_successesLeft = successes < 0 ? 0 : successes;
  g_once = false;
  g_requests = 0;
}

void OLAHeap::FailOnce(long successes) {
  g_successesLeft = successes < 0 ? 0 : successes;
  g_once = true;
  g_requests = 0;
}

void OLAHeap::Reset() {
  g_successesLeft = -1;
  g_once = false;
  g_requests = 0;
}

long OLAHeap::Requests() { return g_requests; }
