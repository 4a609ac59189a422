#pragma once

// Texts that come from anywhere, written into lines that others read: a log, a message. Such a text must not be able
// to end its line, nor to pass for the words around it.

#include <string>
#include <string_view>

namespace keldb {

// Appends `text` with its control characters written as \n, \r, \t or \xHH, so that it cannot break the line.
// Backslashes stay, since paths are full of them and none of them breaks a line.
void AppendVisibly(std::string& line, std::string_view text);

// Appends `text` as the continuation of an entry of several lines: each line break of it ("\n" or "\r\n") stays and
// is followed by a tab, and its other control characters are written as above. So none of its lines can pass for the
// start of another entry, which starts at the beginning of a line.
void AppendContinued(std::string& line, std::string_view text);

// `text` between double quotes, as a message quotes a value: a quote and a backslash in it are written \" and \\, and
// control characters as above. So the value ends at the first quote that no backslash precedes, and nothing in it can
// look like the words or the line end that follow it.
std::string QuotedValue(std::string_view text);

}  // namespace keldb
