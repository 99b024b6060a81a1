#include "package/run_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"
#include "text/md5_hex.h"
#include "text/percent_encoding.h"

namespace quillet::package {
namespace {

constexpr std::string_view kHeaderWord = "journal";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kItemWord = "item";

bool escaped(unsigned char byte) { return byte <= ' ' || byte == '%' || byte == 0x7f; }

std::string escape(std::string_view text) { return text::percentEncode(text, escaped); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::string line(const std::string& body) { return text::md5Hex(body) + " " + body + "\n"; }

std::string headerLine(std::string_view identity, std::int32_t total) {
    return line(std::string(kHeaderWord) + " " + std::string(kVersion) + " " + std::string(identity) + " " +
                std::to_string(total));
}

std::string entryLine(const JournalEntry& entry) {
    return line(std::string(kItemWord) + " " + std::to_string(entry.row) + " " + escape(entry.itemId) + " " +
                (entry.lackingPictures ? "1" : "0") + " " + escape(entry.record));
}

std::vector<std::string_view> fields(std::string_view body) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t space = body.find(' ', from);
        parts.push_back(body.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from));
        if (space == std::string_view::npos) {
            return parts;
        }
        from = space + 1;
    }
}

// The body of a whole line whose sum matches, or nothing.
std::optional<std::string_view> checkedBody(std::string_view whole) {
    if (whole.size() < 34 || whole[32] != ' ') {
        return std::nullopt;
    }
    std::string_view body = whole.substr(33);
    if (text::md5Hex(body) != whole.substr(0, 32)) {
        return std::nullopt;
    }
    return body;
}

std::optional<std::int32_t> number(std::string_view text) {
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<JournalEntry> parseEntry(std::string_view body, std::int32_t total) {
    std::vector<std::string_view> parts = fields(body);
    if (parts.size() != 5 || parts[0] != kItemWord || (parts[3] != "0" && parts[3] != "1")) {
        return std::nullopt;
    }
    std::optional<std::int32_t> row = number(parts[1]);
    std::optional<std::string> itemId = unescape(parts[2]);
    std::optional<std::string> record = unescape(parts[4]);
    if (!row || *row < 1 || *row > total || !itemId || !record || record->empty()) {
        return std::nullopt;
    }
    return JournalEntry{*row, std::move(*itemId), parts[3] == "1", std::move(*record)};
}

net::Status failure(const char* what, const std::filesystem::path& path, int error) {
    return net::Status::failure(text::gbk(what) + " " + app::pathText(path) + text::gbk("：") +
                                text::utf8ToGbk(std::strerror(error)));
}

// Anything at the path, a link or a file that cannot be looked at included.
bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

RunJournal::RunJournal(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

RunJournal::~RunJournal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::filesystem::path RunJournal::pathFor(const std::filesystem::path& packagePath) {
    return std::filesystem::path(packagePath.native() + ".journal");
}

std::string RunJournal::runIdentity(const std::vector<std::string>& itemIds, int outputFormat,
                                    int descPictureMode, int pictureFailurePolicy,
                                    const app::LiveSettings& live) {
    // Every part carries its length, so that no two different runs give the same text.
    std::string facts;
    auto add = [&facts](std::string_view part) {
        facts += std::to_string(part.size());
        facts += ':';
        facts += part;
    };
    add("items");
    std::vector<std::string> sorted = itemIds;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& id : sorted) {
        add(id);
    }
    add("settings");
    add(std::to_string(outputFormat));
    add(std::to_string(descPictureMode));
    add(std::to_string(pictureFailurePolicy));
    add(live.priceAdjustEnabled ? "1" : "0");
    add(live.pricePercent);
    add(live.priceDecimals);
    add(live.stockOverrideEnabled ? "1" : "0");
    add(live.stockValue);
    for (const app::ReplacementPair& pair : live.replacements) {
        add(pair.findText);
        add(pair.replaceText);
    }
    return text::md5Hex(facts);
}

JournalContents RunJournal::read(const std::filesystem::path& path, std::string_view identity,
                                 std::int32_t total) {
    JournalContents contents;
    if (!present(path)) {
        return contents;
    }
    contents.kind = JournalContents::Kind::OtherRun;
    app::FileRead file = app::readFileBytes(path);
    if (!file.status.ok()) {
        return contents;
    }
    std::string_view bytes = file.bytes;
    std::size_t end = bytes.find('\n');
    std::optional<std::string_view> header =
        end == std::string_view::npos ? std::nullopt : checkedBody(bytes.substr(0, end));
    if (!header) {
        return contents;
    }
    std::vector<std::string_view> parts = fields(*header);
    if (parts.size() != 4 || parts[0] != kHeaderWord || parts[1] != kVersion || parts[2] != identity ||
        number(parts[3]) != total) {
        return contents;
    }
    contents.kind = JournalContents::Kind::ThisRun;
    std::set<std::int32_t> rows;
    for (std::size_t from = end + 1; from < bytes.size();) {
        std::size_t next = bytes.find('\n', from);
        if (next == std::string_view::npos) {
            // The torn last line of a process that died while writing it.
            ++contents.ignoredLines;
            break;
        }
        std::optional<std::string_view> body = checkedBody(bytes.substr(from, next - from));
        std::optional<JournalEntry> entry = body ? parseEntry(*body, total) : std::nullopt;
        if (entry && rows.insert(entry->row).second) {
            contents.entries.push_back(std::move(*entry));
        } else if (!entry) {
            ++contents.ignoredLines;
        }
        from = next + 1;
    }
    return contents;
}

RunJournal::Opened RunJournal::create(const std::filesystem::path& path, std::string_view identity,
                                      std::int32_t total, const std::vector<JournalEntry>& carried) {
    Opened opened;
    std::string text = headerLine(identity, total);
    for (const JournalEntry& entry : carried) {
        text += entryLine(entry);
    }
    opened.status = app::writeFileBytes(path, text);
    if (!opened.status.ok()) {
        return opened;
    }
    app::OpenedFile file = app::openRegularFile(path, O_WRONLY | O_APPEND);
    if (file.fd < 0) {
        opened.status = file.status;
        return opened;
    }
    opened.journal.reset(new RunJournal(path, file.fd));
    return opened;
}

std::optional<std::filesystem::path> RunJournal::setAside(const std::filesystem::path& path,
                                                          std::string* error) {
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside(path.native() + ".old" + (n == 1 ? std::string() : "-" + std::to_string(n)));
        if (present(aside)) {
            continue;
        }
        std::error_code code;
        std::filesystem::rename(path, aside, code);
        if (code) {
            *error = text::utf8ToGbk(code.message());
            return std::nullopt;
        }
        return aside;
    }
    *error = text::gbk("没有空闲的文件名");
    return std::nullopt;
}

net::Status RunJournal::append(const JournalEntry& entry) {
    const std::string text = entryLine(entry);
    std::lock_guard lock(mutex_);
    if (broken_) {
        return net::Status::success();
    }
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            broken_ = true;
            return failure("无法写入文件", path_, n < 0 ? errno : ENOSPC);
        }
        written += static_cast<std::size_t>(n);
    }
    return net::Status::success();
}

}  // namespace quillet::package
