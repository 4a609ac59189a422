#pragma once

#include <string>

#include "utils/error/ResultCode.h"

namespace keldb {

// The English meaning of the code, as the page on result codes in docs/ gives it, so that the two cannot drift apart:
// the messages that the server carries are in its code page's language, and the gloss goes before them for a reader
// of English. Empty for a code that the page does not list on a row of its own.
std::string ResultGloss(ResultCode code);

}  // namespace keldb
