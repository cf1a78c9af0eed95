#pragma once
// The C runtime as the platform prints and counts it: formatted printing, time, local time and the
// platform's pseudo-random numbers, the same text on every host.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

/// C99 snprintf (writes at most size-1 characters and a NUL, returns the length the full text
/// would have, or -1 for a malformed format), except that the exponent of %e, %E, %g and %G
/// conversions has at least three digits as on the platform: "%.15g" of 1e18 gives "1e+018",
/// "%e" of 1e-5 gives "1.000000e-005". Only those conversions are touched; a %s argument such as
/// "e+18" is copied as it stands. Width and precision (also `*`), flags and length modifiers are
/// honoured; `%#lx` of 0 prints "0". Note `l` reads a 64-bit long on this host: pass `long`/
/// `unsigned long` (not `LONG`) for %ld/%lx, or use %x/%d with 32-bit values.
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
bool CrtCtime(std::int64_t t, char out[26]);
/// Local-time breakdown of `t` (follows TZ); false when it cannot be given.
bool CrtLocalTime(std::int64_t t, std::tm* out);
/// UTC breakdown of `t`; false when it cannot be given.
bool CrtGmTime(std::int64_t t, std::tm* out);
/// The seconds since 1970 of the local fields in *tm, which are normalised in place (mktime); -1 on
/// failure. tm_isdst < 0 lets the time zone decide daylight saving.
std::int64_t CrtMkTime(std::tm* tm);
/// strftime, except that %c, %x and %X give the platform's "C"-locale forms "12/23/26 10:51:38",
/// "12/23/26" and "10:51:38". Returns the number of characters written, 0 when they do not fit.
std::size_t CrtStrftime(char* buf, std::size_t size, const char* fmt, const std::tm* tm);

/// Now, in seconds since 1970 (from the time source when one is set).
std::int64_t CrtTime();
/// Test seam: replace the clock behind CrtTime (and CrtCtime callers that ask for now); nullptr
/// restores the system clock.
void CrtSetTimeSource(std::int64_t (*source)());

/// Seeds the platform's generator. The initial seed is 1, as on the platform.
void CrtSrand(unsigned seed);
/// The platform's linear congruential generator: state = state * 214013 + 2531011, the result is
/// bits 16-30 of the state, 0 to 32767. One generator per process (the platform keeps one per
/// thread).
int CrtRand();
/// The largest CrtRand result.
constexpr int CRT_RAND_MAX = 0x7FFF;

/// The environment variable's value, or null when it is not set.
const char* CrtGetEnv(const char* name);
