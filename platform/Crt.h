#pragma once
// The C runtime as the platform prints and counts it: formatted printing, time, local time and the
// platform's pseudo-random numbers, the same text on every host.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

/// C99 snprintf (writes at most size-1 characters and a NUL, returns the length the full text
/// would have, or -1 for a malformed format or a conversion whose text an int cannot count, as
/// "%.*f" with a precision near INT_MAX), with the platform's printing rules:
///  - the exponent of %e, %E, %g and %G has at least three digits: "%.15g" of 1e18 gives
///    "1e+018", "%e" of 1e-5 gives "1.000000e-005". Only those conversions are touched; a %s
///    argument such as "e+18" is copied as it stands;
///  - `l` is 32 bits as on the platform: %ld, %lx take the low 32 bits of the (long) argument, so
///    "%#lx" of (unsigned long)(ULONG)0x80004005 gives "0x80004005", and of 0 gives "0";
///    `ll` and `I64` are 64 bits, `I32` 32 bits, `I` pointer-sized;
///  - %p prints the pointer as upper-case hexadecimal digits of pointer width, without "0x";
///  - %S and %ls take a UTF-16 string (const OLECHAR*) and print it in the ANSI code page;
///  - %n is refused (-1), as the platform refuses it by default.
/// Width and precision (also `*`) and the flags "-+ #0" are honoured.
int CrtSnprintf(char* buf, std::size_t size, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/// CrtSnprintf with a va_list.
int CrtVsnprintf(char* buf, std::size_t size, const char* fmt, va_list args);

/// The ctime text of the local time `t` (seconds since 1970): 24 characters plus "\n" and a NUL,
/// English weekday and month, the day of the month with two digits: "Wed Mar 02 09:15:27 2016\n".
/// False (and `out` set to "") when `t` has no local breakdown.
///
/// As on the platform, the breakdowns cover 1 January 1970 00:00:00 UTC to 31 December 3000
/// 23:59:59 UTC: CrtCtime, CrtLocalTime and CrtGmTime fail outside it, and CrtMkTime gives -1.
bool CrtCtime(std::int64_t t, char out[26]);
/// Local-time breakdown of `t` (follows TZ); false when it cannot be given.
bool CrtLocalTime(std::int64_t t, std::tm* out);
/// UTC breakdown of `t`; false when it cannot be given.
bool CrtGmTime(std::int64_t t, std::tm* out);
/// The seconds since 1970 of the local fields in *tm, which are normalised in place (mktime); -1 on
/// failure. tm_isdst < 0 lets the time zone decide daylight saving.
std::int64_t CrtMkTime(std::tm* tm);
/// The local zone at the instant `t`: `offset` is its offset east of UTC in seconds then
/// (daylight saving included), `standard` its standard offset for the local year of `t`: the
/// smaller of its offsets at 15 January and 15 July 12:00 UTC of that year, so daylight saving
/// in either hemisphere is left out, also where the zone database marks winter time as its
/// daylight saving (Dublin). The platform's standard and daylight bias give the same two figures.
/// False when `t` has no local breakdown (see CrtCtime for the range).
bool CrtLocalZoneAt(std::int64_t t, std::int32_t* offset, std::int32_t* standard);
/// Test seam: sets the process's local zone to the zone database name or TZ text `zone` (null:
/// the system's zone again).
void CrtSetTimeZone(const char* zone);
/// True when the zone database knows the name `zone` ("Europe/London"): tests of named zones
/// skip themselves where it is missing (always on Windows, whose C runtime reads no names).
bool CrtHasTimeZone(const char* zone);
/// strftime, except that %c, %x and %X give the platform's "C"-locale forms "12/23/26 10:51:38",
/// "12/23/26" and "10:51:38". Returns the number of characters written, 0 when they do not fit.
std::size_t CrtStrftime(char* buf, std::size_t size, const char* fmt, const std::tm* tm);

/// Now, in seconds since 1970 (from the time source when one is set).
std::int64_t CrtTime();
/// Test seam: replace the clock behind CrtTime; nullptr restores the system clock.
void CrtSetTimeSource(std::int64_t (*source)());

/// Seeds the platform's generator. The initial seed is 1, as on the platform.
void CrtSrand(unsigned seed);
/// The platform's linear congruential generator: state = state * 214013 + 2531011, the result is
/// bits 16-30 of the state, 0 to 32767. One generator per thread, as on the platform.
int CrtRand();
/// The largest CrtRand result.
constexpr int CRT_RAND_MAX = 0x7FFF;

/// Fills `buffer` with `size` bytes from the operating system's random source (the kernel's
/// generator, getrandom on Linux; the platform's own generator on Windows). False when the source
/// fails; the buffer's content is then unspecified.
bool CrtRandomBytes(void* buffer, std::size_t size);
/// Test seam: replace the random source behind CrtRandomBytes; nullptr restores the system's.
void CrtSetRandomSource(bool (*source)(void* buffer, std::size_t size));

/// The environment variable's value, or null when it is not set.
const char* CrtGetEnv(const char* name);
/// Sets the environment variable (`value` null removes it); the C runtime's own reads (getenv,
/// the TZ of tzset) see the change. 0, or -1 for a null or empty name. On Windows an empty value
/// removes the variable, as the C runtime does there.
int CrtSetEnv(const char* name, const char* value);
