#pragma once
// Standard output of the kestrove command through one buffer that remembers the first failed
// write, so that a full disk or a closed stream is said instead of lost.

#include <streambuf>
#include <string>

namespace KestroveTool {

/// Installed on std::cout for its lifetime. A standard stream that was closed when the command
/// started is filled with /dev/null first, so that no file the command opens takes its number
/// (and receives its output); writing to a closed standard output still fails.
class StandardOutput : public std::streambuf {
 public:
  StandardOutput();
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  /// Writes out what is buffered. False with the reason ("No space left on device") when any
  /// write of the run failed.
  bool Finish(std::string* reason);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Drain();

  char m_buffer[1 << 16];
  std::streambuf* m_previous = nullptr;
  bool m_closedAtStart = false;
  int m_error = 0;  ///< errno of the first failed write
};

}  // namespace KestroveTool
