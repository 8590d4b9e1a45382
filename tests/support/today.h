// today.h: the day of the month that a run in a time zone sees.
#pragma once
#include <string>

namespace support {

// Today's day of the month in the time zone tz (a TZ value such as
// "UTC0"); the test's own TZ is as it was afterwards.
int today_in(const std::string& tz);

}  // namespace support
