// Prints a page stream record by record with stream positions, for people
// reading a stream and for test failure messages.
#pragma once

#include <string>

#include "platform/rtl/streams.h"

// One line per record: "<position> <code> <name> <operands>", texts in
// UTF-8 between double quotes (control bytes, quotes and backslashes as
// \xNN escapes). A damaged stream ends with a line naming the error, which
// also goes to error when one is given (left empty for a sound stream).
std::string DumpPageStream(TStream& stream, std::string* error = nullptr);
