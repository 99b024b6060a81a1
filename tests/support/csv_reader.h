#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/gbk_codec.h"
#include "text/utf8_text.h"

namespace quillet::testing {

// What a strict reading of CSV text gave: the records, or the first fault found.
struct CsvText {
    std::vector<std::vector<std::string>> records;
    std::string error;  // empty when the whole text read

    bool ok() const { return error.empty(); }
};

// Reads CSV text as RFC 4180 writes it, and nothing more lenient: `separator` between fields, every
// record ended by "\r\n" (the last one too), a field either wholly between double quotes (which
// may hold commas, line breaks and doubled quotes) or free of quotes, carriage returns and line
// feeds. A quote inside an unquoted field, anything but "," or the line end after a closing
// quote, a lone "\r" or "\n" outside quotes, a quote that never closes and a text that does not
// end with "\r\n" are faults; the error names the fault and the byte where it stands.
inline CsvText readCsv(std::string_view text, char separator = ',') {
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
            if (i < text.size() && text[i] != separator && text.substr(i, 2) != "\r\n") {
                return fail(i, "text after a closing quote");
            }
        } else {
            while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') {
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
        if (text[i] == separator) {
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

// Reads a file of the Unicode layout as strictly: a byte-order mark, UTF-16 little-endian with
// every surrogate in its pair, then tab-separated CSV as readCsv reads it. The fields come back
// in the core's text, so that they compare with records; the error names the byte of the file.
inline CsvText readUnicodeCsv(std::string_view bytes) {
    CsvText result;
    auto fail = [&result](std::size_t at, std::string_view what) {
        result.error = std::string(what) + " at byte " + std::to_string(at);
        return result;
    };
    if (bytes.substr(0, 2) != "\xFF\xFE") {
        return fail(0, "no byte-order mark of UTF-16LE");
    }
    if (bytes.size() % 2 != 0) {
        return fail(bytes.size() - 1, "half a UTF-16 unit");
    }
    std::string utf8;
    auto unit = [&bytes](std::size_t at) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        char32_t code = unit(at);
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return fail(at, "a low surrogate without its high one");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (at + 2 >= bytes.size() || unit(at + 2) < 0xDC00 || unit(at + 2) > 0xDFFF) {
                return fail(at, "a high surrogate without its low one");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        }
        text::appendUtf8(utf8, code);
    }
    result = readCsv(utf8, '\t');
    for (auto& record : result.records) {
        for (std::string& field : record) {
            field = text::utf8ToGbk(field);
        }
    }
    return result;
}

}  // namespace quillet::testing
