/*
 * Unpacks a whole zip archive held in memory into a map from entry name to content. It finds the
 * end record at the tail, walks the central directory from there, and follows each entry's offset
 * to its local header and data. One entry that fails a check discards the entries already read, so
 * a caller gets either the full archive or an empty map.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

namespace quillet::testing {

// The files inside a zip archive (stored or deflated), by name, read through the central
// directory; empty when the bytes are no zip that this reader understands.
inline std::map<std::string, std::string> zipEntries(const std::string& zip) {
    // Reads a little-endian number by starting at its highest byte: the bytes 50 4B give 0x4B50.
    // It checks no bounds itself, so the size checks below must come before the reads they cover.
    auto number = [&](std::size_t at, int bytes) -> std::uint32_t {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    std::map<std::string, std::string> entries;
    // The explicit length 4 fixes the signature's size. The search runs backwards because the end
    // record, 22 bytes plus an optional comment, closes the archive.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size()) {
        return {};
    }
    const std::uint32_t count = number(end + 10, 2);
    std::size_t at = number(end + 16, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || number(at, 4) != 0x02014b50) {
            return {};
        }
        const std::uint32_t method = number(at + 10, 2);
        const std::uint32_t packed = number(at + 20, 4);
        const std::uint32_t size = number(at + 24, 4);
        const std::uint32_t nameLength = number(at + 28, 2);
        const std::uint32_t skip = number(at + 30, 2) + number(at + 32, 2);
        const std::size_t local = number(at + 42, 4);
        const std::string name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + skip;
        if (local + 30 > zip.size() || number(local, 4) != 0x04034b50) {
            return {};
        }
        // The local header has its own name and extra lengths, and its extra field may differ in
        // size from the central one, so the data offset must use these.
        const std::size_t data = local + 30 + number(local + 26, 2) + number(local + 28, 2);
        if (data + packed > zip.size()) {
            return {};
        }
        std::string content(size, '\0');
        if (method == 0) {
            content = zip.substr(data, packed);
        } else if (method == 8) {
            z_stream stream{};
            // Negative window bits select raw deflate data, since zip entries carry no zlib header
            // or checksum.
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
                return {};
            }
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            stream.avail_in = packed;
            stream.next_out = reinterpret_cast<Bytef*>(content.data());
            stream.avail_out = size;
            // The output buffer has exactly the size the directory states, so a stream that needs
            // more room does not reach Z_STREAM_END and is rejected.
            const int result = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            if (result != Z_STREAM_END) {
                return {};
            }
        } else {
            return {};
        }
        entries[name] = content;
    }
    return entries;
}

}  // namespace quillet::testing
