#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing {

// What a strict reading of CSV text gave: the records, or the first fault found.
struct CsvText {
    std::vector<std::vector<std::string>> records;
    std::string error;  // empty when the whole text read

    bool ok() const { return error.empty(); }
};

// Reads CSV text as RFC 4180 writes it, and nothing more lenient: "," between fields, every
// record ended by "\r\n" (the last one too), a field either wholly between double quotes (which
// may hold commas, line breaks and doubled quotes) or free of quotes, carriage returns and line
// feeds. A quote inside an unquoted field, anything but "," or the line end after a closing
// quote, a lone "\r" or "\n" outside quotes, a quote that never closes and a text that does not
// end with "\r\n" are faults; the error names the fault and the byte where it stands.
inline CsvText readCsv(std::string_view text) {
    CsvText result;
    auto fail = [&result](std::size_t at, std::string_view what) {
        result.error = std::string(what) + " at byte " + std::to_string(at);
        result.records.clear();
        return result;
    };
    std::vector<std::string> record;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string field;
        if (text[i] == '"') {
            const std::size_t opened = i++;
            for (;;) {
                if (i >= text.size()) {
                    return fail(opened, "a quote that never closes");
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(text[i++]);
            }
            if (i < text.size() && text[i] != ',' && text.substr(i, 2) != "\r\n") {
                return fail(i, "text after a closing quote");
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') {
                    return fail(i, "a quote inside an unquoted field");
                }
                field.push_back(text[i++]);
            }
        }
        record.push_back(std::move(field));
        if (i >= text.size()) {
            return fail(i, "a record without its line end");
        }
        if (text[i] == ',') {
            ++i;
            if (i >= text.size()) {
                return fail(i, "a record without its line end");
            }
            continue;
        }
        if (text.substr(i, 2) != "\r\n") {
            return fail(i, "a line break that is not \"\\r\\n\" outside quotes");
        }
        i += 2;
        result.records.push_back(std::move(record));
        record.clear();
    }
    return result;
}

}  // namespace quillet::testing
