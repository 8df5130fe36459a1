#pragma once
#include <optional>
#include <string>

// Date text in the manner of the zh_CN locale, from date-format patterns
// (the letters of the Unicode date pattern syntax). Supported fields:
//   y yyyy (yy: two digits)  Y  week year (weeks start on Sunday; the week
//                               holding 1 January is the new year's first)
//   M MM  month number       MMM "1月"   MMMM "一月"
//   d dd  day of month       D  day of year
//   E EE EEE "周日"           EEEE "星期日"  EEEEE "日"
//   a  "上午" / "下午"
//   H HH 0-23  k 1-24  h 1-12  K 0-11  m mm  s ss  S.. fraction of a second
// Text in single quotes is copied ('' is a quote); other characters and
// letters not listed are copied as they are.
namespace DateFormat {

// `seconds` since 1970 in the device's time zone (the TZ setting), or at a
// fixed offset from UTC when one is given.
std::string format(double seconds, const std::string& pattern,
                   std::optional<long> utcOffsetSeconds = std::nullopt);

}  // namespace DateFormat
