#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing {

// Reads CSV text the standard way: "," between fields, records ended by "\r\n" or "\n", a field
// in double quotes may hold commas, line breaks and doubled quotes. Returns the records; sets
// `ok` false when a quoted field never ends.
inline std::vector<std::vector<std::string>> readCsv(std::string_view text, bool* ok = nullptr) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    if (ok != nullptr) {
        *ok = true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
            continue;
        }
        if (c == '"' && field.empty() && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') {
                ++i;
            }
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field.push_back(c);
            fieldStarted = true;
        }
    }
    if (quoted && ok != nullptr) {
        *ok = false;
    }
    if (!field.empty() || !record.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

}  // namespace quillet::testing
