#pragma once
// The automation date's en-US text forms, written and read as the platform's coercions do.

#include <string>

#include "platform/OleAuto.h"

namespace OleConvert {

// The automation date range: 1 January 100 to 31 December 9999.
constexpr double kDateMin = -657434.0;
constexpr double kDateEnd = 2958466.0;

/// "M/D/YYYY", "H:MM:SS AM" or both ("6/14/2016 6:00:00 PM"): the date part is left out on day 0,
/// the time part at midnight. False outside the date range.
bool DateText(DATE date, std::string& out);
/// en-US date text: "M/D/YYYY" (or two-digit years: 00-29 are 2000s, 30-99 1900s), "YYYY-MM-DD",
/// either followed by a time "H:MM[:SS] [AM|PM]", or such a time alone (on day 0). False when
/// `s` is none of these or names no real day or time.
bool ParseDate(BSTR s, DATE& out);

}  // namespace OleConvert
