/*
 * Buffers what is written to std::cout and sends it to descriptor 1, keeping the first error.
 * Drain does the writing for overflow, xsputn, sync and Finish; once it has failed, later output
 * is dropped and each call reports failure. Finish must run before destruction, which drains
 * without reporting.
 */
#include "tools/StandardOutput.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/NativeFiles.h"

namespace KestroveTool {

StandardOutput::StandardOutput() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (NativeIsOpen(fd)) continue;
    if (fd == 1) m_closedAtStart = true;
    // Opening takes the lowest free number: this one.
    NativeOpenNullOn(fd);
  }
  // The output's bytes are the document's: no line-end translation.
  NativeSetBinary(1);
  setp(m_buffer, m_buffer + sizeof m_buffer);
  m_previous = std::cout.rdbuf(this);
}

StandardOutput::~StandardOutput() {
  Drain();
  std::cout.rdbuf(m_previous);
}

bool StandardOutput::Drain() {
  const char* at = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  // Resetting first empties the buffer even if writing fails; the bytes stay in place for the
  // loop.
  setp(m_buffer, m_buffer + sizeof m_buffer);
  if (left == 0) return m_error == 0;
  // The null device would accept the bytes, so the failure is set by hand.
  if (m_closedAtStart && m_error == 0) m_error = EBADF;
  while (left > 0 && m_error == 0) {
    const long written = NativeWrite(1, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      m_error = errno;
      break;
    }
    // A write may take only part: 100 of 300 bytes leaves 200 for the next pass.
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  return m_error == 0;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  // An end-of-file argument asks for a flush only, with no character to store.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize StandardOutput::xsputn(const char* text, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize part = count - done < room ? count - done : room;
    std::memcpy(pptr(), text + done, static_cast<std::size_t>(part));
    pbump(static_cast<int>(part));
    done += part;
  }
  return done;
}

int StandardOutput::sync() { return Drain() ? 0 : -1; }

bool StandardOutput::Finish(std::string* reason) {
  std::cout.flush();
  if (Drain()) return true;
  *reason = std::strerror(m_error);
  return false;
}

}  // namespace KestroveTool
