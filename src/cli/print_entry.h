#pragma once

#include <string>

namespace quillet::cli {

// Writes an operation-log entry (GBK) to standard output in UTF-8: its own line end becomes a
// plain line feed, every other control character a visible escape.
void printEntry(const std::string& entry);

}  // namespace quillet::cli
