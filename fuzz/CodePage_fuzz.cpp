// The code page decoders and encoders on arbitrary bytes and UTF-16 units: Windows-1252 and UTF-8
// each way, measuring and converting. A measured size must equal what the conversion writes, a
// destination one unit short must be refused without a write past it, Windows-1252 must round-trip
// every byte, valid UTF-8 must round-trip exactly, and invalid UTF-8 must be refused with
// MB_ERR_INVALID_CHARS.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace {

[[noreturn]] void Fail(const char* what, UINT page) {
  std::fprintf(stderr, "%s (code page %u)\n", what, page);
  std::abort();
}

// Decodes `bytes`; empty on failure. Checks measure against write and a short destination.
std::u16string Decode(UINT page, DWORD flags, const std::string& bytes, bool* ok) {
  *ok = false;
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(page, flags, bytes.data(), n, nullptr, 0);
  if (units <= 0) return {};
  std::vector<OLECHAR> exact(static_cast<std::size_t>(units));
  if (MultiByteToWideChar(page, flags, bytes.data(), n, exact.data(), units) != units)
    Fail("decoding writes another count than it measured", page);
  if (units > 1) {
    std::vector<OLECHAR> shorter(static_cast<std::size_t>(units - 1));
    if (MultiByteToWideChar(page, flags, bytes.data(), n, shorter.data(), units - 1) != 0)
      Fail("decoding into a destination one unit short succeeds", page);
  }
  *ok = true;
  return std::u16string(exact.begin(), exact.end());
}

std::string Encode(UINT page, const std::u16string& units, bool* ok, BOOL* usedDefault) {
  *ok = false;
  if (units.empty()) return {};
  const int n = static_cast<int>(units.size());
  BOOL* lossy = page == CP_UTF8 ? nullptr : usedDefault;
  const int bytes = WideCharToMultiByte(page, 0, units.data(), n, nullptr, 0, nullptr, lossy);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(page, 0, units.data(), n, &out[0], bytes, nullptr, lossy) != bytes)
    Fail("encoding writes another count than it measured", page);
  if (bytes > 1) {
    std::string shorter(static_cast<std::size_t>(bytes - 1), '\0');
    if (WideCharToMultiByte(page, 0, units.data(), n, &shorter[0], bytes - 1, nullptr, lossy) != 0)
      Fail("encoding into a destination one byte short succeeds", page);
  }
  *ok = true;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool ok = false;
  BOOL usedDefault = FALSE;

  // Every Windows-1252 byte is defined: decode and encode again give the same bytes.
  const std::u16string fromAnsi = Decode(CP_WINDOWS_1252, 0, bytes, &ok);
  if (!bytes.empty()) {
    if (!ok || fromAnsi.size() != bytes.size()) Fail("a Windows-1252 text does not decode unit for byte", 1252);
    if (Encode(CP_WINDOWS_1252, fromAnsi, &ok, &usedDefault) != bytes || usedDefault)
      Fail("Windows-1252 does not round-trip", 1252);
  }

  // UTF-8: the strict reader refuses exactly what the lenient one must repair.
  bool strictOk = false;
  const std::u16string strict = Decode(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, &strictOk);
  const std::u16string lenient = Decode(CP_UTF8, 0, bytes, &ok);
  if (!bytes.empty() && !ok) Fail("the lenient UTF-8 reader refuses a text", CP_UTF8);
  if (strictOk) {
    if (strict != lenient) Fail("the strict and lenient UTF-8 readers differ on valid text", CP_UTF8);
    if (Encode(CP_UTF8, strict, &ok, nullptr) != bytes) Fail("valid UTF-8 does not round-trip", CP_UTF8);
  } else if (!bytes.empty() && lenient.find(u'\xFFFD') == std::u16string::npos) {
    Fail("UTF-8 refused as invalid decodes without a replacement character", CP_UTF8);
  }

  // The same bytes as UTF-16 units (lone surrogates included) to both code pages.
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  usedDefault = FALSE;
  const std::string ansi = Encode(CP_WINDOWS_1252, units, &ok, &usedDefault);
  if (!units.empty() && !ok) Fail("encoding to Windows-1252 fails", 1252);
  if (ok && !usedDefault && Decode(CP_WINDOWS_1252, 0, ansi, &ok) != units)
    Fail("text without a default character does not decode back", 1252);
  const std::string utf8 = Encode(CP_UTF8, units, &ok, nullptr);
  if (!units.empty() && !ok) Fail("encoding to UTF-8 fails", CP_UTF8);
  if (ok && Decode(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, &ok).empty() && !utf8.empty())
    Fail("the UTF-8 writer writes what the strict reader refuses", CP_UTF8);
  return 0;
}
