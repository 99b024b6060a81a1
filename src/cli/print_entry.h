#pragma once

#include <string>

namespace quillet::cli {

// Writes an operation-log entry (GBK) to standard output in UTF-8, with plain line feeds.
void printEntry(const std::string& entry);

}  // namespace quillet::cli
