#include "package/run_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"
#include "text/md5_hex.h"
#include "text/gbk_text.h"
#include "text/percent_encoding.h"
#include "package/picture_steps.h"

namespace quillet::package {
namespace {

constexpr std::string_view kHeaderWord = "journal";
constexpr std::string_view kVersion = "2";
constexpr std::string_view kFolderWord = "folder";
constexpr std::string_view kRowWord = "row";
constexpr std::string_view kSettingsWord = "settings";
constexpr std::string_view kItemWord = "item";

// Space separates fields and a newline ends a line, so neither may appear inside a value; '%' is
// escaped to keep the coding reversible. "a b%" becomes "a%20b%25", while bytes from 0x80 up, as
// in GBK text, pass unchanged.
bool escaped(unsigned char byte) { return byte <= ' ' || byte == '%' || byte == 0x7f; }

std::string escape(std::string_view text) { return text::percentEncode(text, escaped); }

// Accepts digits and capital letters; a small "a" gives -1 and makes the field unreadable.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%20" gives a space, while "%2" at the end or "%G1" makes the whole field invalid rather than
// being copied as it stands.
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

// The sum covers the body alone, without the space before it or the newline after it, which is how
// checkedBody tests it.
std::string line(const std::string& body) { return text::md5Hex(body) + " " + body + "\n"; }

// A line of the word and its fields, each escaped.
std::string fieldsLine(std::string_view word, const std::vector<std::string>& values) {
    std::string body(word);
    for (const std::string& value : values) {
        body += ' ';
        body += escape(value);
    }
    return line(body);
}

std::string flag(bool value) { return value ? "1" : "0"; }

// The order is part of the file format: parseSettings reads these values by index, 0 to 8 for the
// fixed ones and from 9 on for the replacement pairs. A change here needs the same change there.
std::vector<std::string> settingsFields(const app::RunSettings& settings) {
    const app::LiveSettings& live = settings.live;
    std::vector<std::string> values{std::to_string(settings.outputFormat),
                                    std::to_string(settings.descPictureMode),
                                    std::to_string(settings.pictureFailurePolicy),
                                    flag(live.priceAdjustEnabled),
                                    live.pricePercent,
                                    live.priceDecimals,
                                    flag(live.stockOverrideEnabled),
                                    live.stockValue,
                                    flag(live.format4Selected)};
    for (const app::ReplacementPair& pair : live.replacements) {
        values.push_back(pair.findText);
        values.push_back(pair.replaceText);
    }
    return values;
}

// Names are escaped here and the whole text once more by entryLine. A picture "a b" of 12 bytes is
// first "12 a%20b" and a newline, then "12%20a%2520b%0A" in the file. parsePictures undoes both
// steps.
std::string picturesText(const std::vector<JournalPicture>& pictures) {
    std::string text;
    for (const JournalPicture& picture : pictures) {
        text += std::to_string(picture.size) + " " + escape(picture.name) + "\n";
    }
    return text;
}

// Gives the six parts parseEntry expects. With no pictures the last part is empty, but the space
// before it is still written.
std::string entryLine(const JournalEntry& entry) {
    return line(std::string(kItemWord) + " " + std::to_string(entry.row) + " " + escape(entry.itemId) + " " +
                (entry.lackingPictures ? "1" : "0") + " " + escape(entry.record) + " " +
                escape(picturesText(entry.pictures)));
}

// Splits at single spaces and keeps empty fields, so an empty price or picture list does not shift
// the others. The parts are views into the body and last as long as the bytes behind it.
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
    // 32 digits, a space and at least one byte of body make 34.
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
    // Nine digits at most, so the largest value is 999999999 and the sum below cannot overflow 32
    // bits.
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

std::optional<std::vector<JournalPicture>> parsePictures(std::string_view field) {
    std::optional<std::string> text = unescape(field);
    if (!text) {
        return std::nullopt;
    }
    std::vector<JournalPicture> pictures;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::size_t space = rest.find(' ');
        // A space found after the newline belongs to the next picture, which means this one has no
        // size field.
        if (end == std::string_view::npos || space == std::string_view::npos || space > end) {
            return std::nullopt;
        }
        std::string_view size = rest.substr(0, space);
        std::optional<std::string> name = unescape(rest.substr(space + 1, end - space - 1));
        // 18 digits always fit 64 bits, so stoull below gets plain digits and cannot throw.
        if (size.empty() || size.size() > 18 || size.find_first_not_of("0123456789") != std::string_view::npos ||
            !name || name->empty()) {
            return std::nullopt;
        }
        pictures.push_back(JournalPicture{std::move(*name), std::stoull(std::string(size))});
        rest.remove_prefix(end + 1);
    }
    return pictures;
}

std::optional<JournalEntry> parseEntry(const std::vector<std::string_view>& parts, std::int32_t total) {
    if (parts.size() != 6 || (parts[3] != "0" && parts[3] != "1")) {
        return std::nullopt;
    }
    std::optional<std::int32_t> row = number(parts[1]);
    std::optional<std::string> itemId = unescape(parts[2]);
    std::optional<std::string> record = unescape(parts[4]);
    std::optional<std::vector<JournalPicture>> pictures = parsePictures(parts[5]);
    // The row must lie between 1 and the header's total. A record must not be empty, but an empty
    // picture list is allowed.
    if (!row || *row < 1 || *row > total || !itemId || !record || record->empty() || !pictures) {
        return std::nullopt;
    }
    return JournalEntry{*row, std::move(*itemId), parts[3] == "1", std::move(*record), std::move(*pictures)};
}

// The fields after the word, unescaped, when there are exactly `count`.
std::optional<std::vector<std::string>> values(const std::vector<std::string_view>& parts, std::size_t count) {
    // The word itself is one part: a row line with 5 values has 6 parts.
    if (parts.size() != count + 1) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::optional<std::string> value = unescape(parts[i]);
        if (!value) {
            return std::nullopt;
        }
        out.push_back(std::move(*value));
    }
    return out;
}

std::optional<bool> flagOf(const std::string& value) {
    if (value == "0" || value == "1") {
        return value == "1";
    }
    return std::nullopt;
}

std::optional<app::RunSettings> parseSettings(const std::vector<std::string_view>& parts) {
    // The expected count is taken from default settings, 9 plus two for each replacement pair. A
    // line with another number of pairs is therefore refused instead of being read askew.
    std::optional<std::vector<std::string>> v = values(parts, settingsFields({}).size());
    if (!v) {
        return std::nullopt;
    }
    app::RunSettings settings;
    std::optional<std::int32_t> format = number((*v)[0]);
    std::optional<std::int32_t> mode = number((*v)[1]);
    std::optional<std::int32_t> policy = number((*v)[2]);
    std::optional<bool> priced = flagOf((*v)[3]);
    std::optional<bool> stocked = flagOf((*v)[6]);
    std::optional<bool> format4 = flagOf((*v)[8]);
    if (!format || !mode || !policy || !priced || !stocked || !format4) {
        return std::nullopt;
    }
    settings.outputFormat = *format;
    settings.descPictureMode = *mode;
    settings.pictureFailurePolicy = *policy;
    settings.live.priceAdjustEnabled = *priced;
    settings.live.pricePercent = (*v)[4];
    settings.live.priceDecimals = (*v)[5];
    settings.live.stockOverrideEnabled = *stocked;
    settings.live.stockValue = (*v)[7];
    settings.live.format4Selected = *format4;
    for (std::size_t i = 0; i < settings.live.replacements.size(); ++i) {
        // Pair 0 sits at 9 and 10, pair 1 at 11 and 12. The count check above keeps these indexes
        // in range.
        settings.live.replacements[i].findText = (*v)[9 + 2 * i];
        settings.live.replacements[i].replaceText = (*v)[10 + 2 * i];
    }
    return settings;
}

base::Status failure(const char* what, const std::filesystem::path& path, int error) {
    return base::Status::failure(text::gbk(what) + " " + app::pathText(path) + text::gbk("：") +
                                text::utf8ToGbk(std::strerror(error)));
}

// Anything at the path, a link or a file that cannot be looked at included.
bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// A name that leaves the picture folder names no picture of this package.
bool climbsOut(const std::string& name) {
    const std::filesystem::path path(name);
    if (path.is_absolute()) {
        return true;
    }
    // Compared part by part, so "a/../b" is refused while "a..b" is an ordinary name.
    for (const std::filesystem::path& part : path) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

}  // namespace

// Takes over the descriptor, which the destructor closes.
RunJournal::RunJournal(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {
    try {
        flusher_ = std::thread([this] { flushWhileOpen(); });
    } catch (const std::system_error&) {
        // Without the thread the lines still reach the file; only flush() brings them to disk.
    }
}

RunJournal::~RunJournal() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the thread cannot miss it between its test and its wait. The join
        // comes before the close because flush uses fd_ without a lock. Nothing is flushed here; a
        // caller that needs the lines on disk calls flush first.
        closing_ = true;
    }
    wake_.notify_all();
    if (flusher_.joinable()) {
        flusher_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void RunJournal::flushWhileOpen() {
    std::unique_lock lock(mutex_);
    auto lastFlush = std::chrono::steady_clock::now();
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || unflushed_; });
        // At most once a second: a second's lines and pictures go to disk together.
        wake_.wait_until(lock, lastFlush + std::chrono::seconds(1), [this] { return closing_; });
        if (closing_) {
            return;
        }
        unflushed_ = false;
        lock.unlock();
        base::Status flushed = flush();
        lastFlush = std::chrono::steady_clock::now();
        lock.lock();
        if (!flushed.ok() && !flushFailure_) {
            flushFailure_ = std::move(flushed);
        }
    }
}

std::filesystem::path RunJournal::pathFor(const std::filesystem::path& packagePath) {
    // Added to the full name: "/a/b.csv" has its journal at "/a/b.csv.journal", so packages that
    // differ in extension do not share one.
    return std::filesystem::path(packagePath.native() + ".journal");
}

std::string RunJournal::itemsIdentity(const std::vector<std::string>& itemIds) {
    // Every part carries its length, so that no two different lists give the same text.
    std::string facts;
    // Sorted so that the order of the list does not matter. {"12", "3"} gives "2:121:3" and {"1",
    // "23"} gives "1:12:23", though the joined IDs are the same.
    std::vector<std::string> sorted = itemIds;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& id : sorted) {
        facts += std::to_string(id.size());
        facts += ':';
        facts += id;
    }
    return text::md5Hex(facts);
}

// Tells whether the file is a complete journal, without comparing it with a list. The kind is None
// when nothing is there and ThisRun when everything that names the run could be read.
JournalContents RunJournal::inspect(const std::filesystem::path& path) {
    JournalContents contents;
    if (!present(path)) {
        return contents;
    }
    // Set beforehand, so the early returns below report OtherRun with empty contents. The
    // controller then renames the file instead of writing over it.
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
    // The header has four parts: word, version, items' identity and number of rows.
    std::optional<std::int32_t> total = parts.size() == 4 ? number(parts[3]) : std::nullopt;
    if (!total || parts[0] != kHeaderWord || parts[1] != kVersion) {
        return contents;
    }
    JournalRun run;
    std::vector<std::string> ids;
    bool folder = false;
    bool settings = false;
    std::set<std::int32_t> rows;
    std::vector<JournalEntry> entries;
    std::int32_t ignored = 0;
    for (std::size_t from = end + 1; from < bytes.size();) {
        std::size_t next = bytes.find('\n', from);
        if (next == std::string_view::npos) {
            // The torn last line of a process that died while writing it.
            ++ignored;
            break;
        }
        // A line whose sum fails ends up with an empty word and is counted as ignored. A folder,
        // row or settings line whose sum holds but whose values do not parse makes the whole
        // journal unusable.
        std::optional<std::string_view> body = checkedBody(bytes.substr(from, next - from));
        from = next + 1;
        std::vector<std::string_view> line = body ? fields(*body) : std::vector<std::string_view>{};
        std::string_view word = line.empty() ? std::string_view() : line[0];
        if (word == kItemWord) {
            std::optional<JournalEntry> entry = parseEntry(line, *total);
            if (!entry) {
                ++ignored;
            } else if (rows.insert(entry->row).second) {
                // The first record of a row is kept; a later one for the same row is passed over
                // without being counted as ignored.
                entries.push_back(std::move(*entry));
            }
        } else if (word == kSettingsWord) {
            std::optional<app::RunSettings> saved = parseSettings(line);
            if (!saved) {
                return contents;
            }
            // A later settings line replaces the earlier one, so the result is what the run used
            // last.
            run.settings = std::move(*saved);
            settings = true;
        } else if (word == kRowWord) {
            std::optional<std::vector<std::string>> v = values(line, 5);
            // Rows must follow each other from 1: after two rows the next has to say 3. A damaged
            // row line in the middle is noticed here, by the number of the row after it.
            if (!v || number((*v)[0]) != static_cast<std::int32_t>(run.rows.size()) + 1 || (*v)[4].empty()) {
                return contents;
            }
            run.rows.push_back(itemlist::ItemEntry{(*v)[1], (*v)[2], (*v)[3], (*v)[4]});
            ids.push_back((*v)[4]);
        } else if (word == kFolderWord) {
            std::optional<std::vector<std::string>> v = values(line, 1);
            if (!v || (*v)[0].empty() || (*v)[0].front() != '/') {
                return contents;
            }
            run.pictureFolder = (*v)[0];
            folder = true;
        } else {
            ++ignored;
        }
    }
    // What names the run comes before any record; without all of it nothing can be taken up.
    if (!folder || !settings || static_cast<std::int32_t>(run.rows.size()) != *total ||
        itemsIdentity(ids) != parts[2]) {
        return contents;
    }
    contents.kind = JournalContents::Kind::ThisRun;
    contents.run = std::move(run);
    contents.entries = std::move(entries);
    contents.ignoredLines = ignored;
    return contents;
}

JournalContents RunJournal::read(const std::filesystem::path& path, const std::vector<std::string>& itemIds,
                                 const app::RunSettings& settings) {
    JournalContents contents = inspect(path);
    if (contents.kind != JournalContents::Kind::ThisRun) {
        return contents;
    }
    std::vector<std::string> journalled;
    for (const itemlist::ItemEntry& row : contents.run.rows) {
        journalled.push_back(row.itemId);
    }
    // The identity ignores order, so the same items in another order still match; placeJournalled
    // finds their new rows. Changed names or prices do not matter either.
    if (journalled.size() != itemIds.size() || itemsIdentity(journalled) != itemsIdentity(itemIds)) {
        // Emptied, so that no record or setting of a foreign list reaches the caller.
        contents = JournalContents{};
        contents.kind = JournalContents::Kind::OtherRun;
    } else if (!(contents.run.settings == settings)) {
        // The contents are kept here, since the caller may go on with the recorded settings.
        contents.kind = JournalContents::Kind::OtherSettings;
    }
    return contents;
}

bool RunJournal::takeUp(JournalEntry& entry, const std::filesystem::path& recordedFolder,
                        const std::filesystem::path& presentFolder, int outputFormat) {
    std::set<std::string> names;
    for (const JournalPicture& picture : entry.pictures) {
        // A name that climbs out of the folder is no picture of this package.
        if (climbsOut(picture.name)) {
            return false;
        }
        std::error_code error;
        const std::filesystem::path file = presentFolder.native() + "/" + picture.name;
        std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
        if (error || !std::filesystem::is_regular_file(status) ||
            std::filesystem::file_size(file, error) != picture.size || error) {
            return false;
        }
        names.insert(picture.name);
    }
    if (recordedFolder == presentFolder) {
        return true;
    }
    for (const std::string& name : names) {
        const std::filesystem::path before = recordedFolder.native() + "/" + name;
        const std::filesystem::path after = presentFolder.native() + "/" + name;
        // The two forms the descriptions refer to a local file by, as the record holds them.
        entry.record = text::replaceAll(entry.record, localFileUrl(before), localFileUrl(after));
        entry.record =
            text::replaceAll(entry.record, text::replaceAll(localFileReference(before, outputFormat), "\"", "\"\""),
                             text::replaceAll(localFileReference(after, outputFormat), "\"", "\"\""));
    }
    return true;
}

// Writes the opening part in one go, replacing what was at the path, and then opens the file for
// the lines to come. On failure the status tells why and journal stays null.
RunJournal::Opened RunJournal::create(const std::filesystem::path& path, const JournalRun& run,
                                      const std::vector<JournalEntry>& carried) {
    Opened opened;
    std::vector<std::string> ids;
    for (const itemlist::ItemEntry& row : run.rows) {
        ids.push_back(row.itemId);
    }
    std::string text = line(std::string(kHeaderWord) + " " + std::string(kVersion) + " " + itemsIdentity(ids) +
                            " " + std::to_string(run.rows.size()));
    text += fieldsLine(kFolderWord, {run.pictureFolder.native()});
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        const itemlist::ItemEntry& row = run.rows[i];
        text += fieldsLine(kRowWord, {std::to_string(i + 1), row.itemName, row.itemPrice, row.itemAddress, row.itemId});
    }
    text += fieldsLine(kSettingsWord, settingsFields(run.settings));
    // Records follow everything inspect needs to recognise the run, so a torn record line at the
    // end does not cost the earlier ones.
    for (const JournalEntry& entry : carried) {
        text += entryLine(entry);
    }
    opened.status = app::writeFileBytes(path, text);
    if (!opened.status.ok()) {
        return opened;
    }
    // With O_APPEND a write goes to the end of the file, after the lines just written.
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
    // Tries ".old", then ".old-2" and so on up to ".old-999". A name already in use is skipped
    // because rename would replace the file there. error is written on failure alone.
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

base::Status RunJournal::append(const JournalEntry& entry) { return appendLine(entryLine(entry)); }

base::Status RunJournal::appendSettings(const app::RunSettings& settings) {
    return appendLine(fieldsLine(kSettingsWord, settingsFields(settings)));
}

base::Status RunJournal::appendLine(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (broken_) {
            return base::Status::success();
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
        unflushed_ = true;
        if (flushFailure_) {
            base::Status failed = std::move(*flushFailure_);
            flushFailure_.reset();
            return failed;
        }
    }
    wake_.notify_all();
    return base::Status::success();
}

base::Status RunJournal::flush() {
    // The whole file system rather than each picture file: one call for a second's worth of
    // pictures, written before the lines that refer to them.
    if (::syncfs(fd_) == 0 && ::fdatasync(fd_) == 0) {
        return base::Status::success();
    }
    const int error = errno;
    std::lock_guard lock(mutex_);
    if (flushBroken_) {
        return base::Status::success();
    }
    flushBroken_ = true;
    return failure("无法写入文件", path_, error);
}

std::string journalFailureLine(const base::Status& status) {
    return text::gbk("  续传记录写入失败，程序中断后将无法续传！") + status.reason() + "\r\n";
}

}  // namespace quillet::package
