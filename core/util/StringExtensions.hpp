#pragma once
#include <string>
#include <vector>

// Text helpers: MD5 names, percent-encoding, numeric comparison, filling
// the resources' formats.
namespace StringExtensions {

// MD5 (RFC 1321) of the UTF-8 bytes up to the first zero byte, as 32
// lower-case hex digits.
std::string MD5(const std::string& text);

// Every byte as "%XX" (upper-case hex) except ASCII letters, digits and
// "-", ".", "_", "~".
std::string urlEncode(const std::string& utf8);

// Compares like the platform's numeric string search: runs of digits by
// their value, other characters one by one, a text that is a prefix of
// the other first. "6.1.3" < "7.0" < "7.1" < "10.0". -1, 0 or 1.
int compareNumeric(const std::string& a, const std::string& b);

// Fills a format's "%@" and "%ld" in order with the given texts, "%N$@"
// with the N-th ("%%" is a percent sign); a format asking for more than
// given gets empty texts. Formats come from resources and texts from
// outside, so neither is ever handed to printf, and a text is never read
// again as a format.
std::string fillFormat(const std::string& format, const std::vector<std::string>& texts);

}  // namespace StringExtensions
