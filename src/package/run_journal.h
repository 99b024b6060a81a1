#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_page.h"
#include "net/status.h"

namespace quillet::package {

// One record a run appended to its package, with what it takes to put it back into a package
// without fetching the item again.
struct JournalEntry {
    std::int32_t row = 0;  // 1-based list position in the run
    std::string itemId;
    bool lackingPictures = false;
    std::string record;  // marker form, exactly as appended to the package text

    bool operator==(const JournalEntry&) const = default;
};

// What a journal found beside a package holds.
struct JournalContents {
    enum class Kind {
        None,     // no journal
        ThisRun,  // a journal of the same list and settings: its entries can be used
        OtherRun  // a journal of another list or other settings, or one whose first line is unreadable
    };
    Kind kind = Kind::None;
    std::vector<JournalEntry> entries;
    std::int32_t ignoredLines = 0;  // torn or damaged lines that were left out
};

// The run journal: every record a run appends to its package also goes, with its row and item
// ID, to "<package>.journal" beside it, one write per record. When the program or the machine
// dies before the package is written, the next run on the same package takes the journalled
// records instead of fetching those items again.
//
// The file is made of lines "<md5 of the rest> <rest>\n". A line whose sum does not match (the
// torn last line of a killed process, a damaged one) is left out. Fields are separated by a
// space and have every byte below "!", "%" and DEL written as "%XX", so nothing a shop wrote can
// split a line or a field. The first line names the run: "journal 1 <identity> <total>";
// every other line is "item <row> <item ID> <lacking pictures 0/1> <record>".
class RunJournal {
public:
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // "<package>.journal", beside the package.
    static std::filesystem::path pathFor(const std::filesystem::path& packagePath);

    // The identity of a run: its item IDs in whatever order (a shop harvested again after a
    // crash lists the same items in another order), its layout and every setting that shapes a
    // record, as 32 hexadecimal digits.
    static std::string runIdentity(const std::vector<std::string>& itemIds, int outputFormat,
                                   int descPictureMode, int pictureFailurePolicy,
                                   const app::LiveSettings& live);

    // Reads the journal at `path` for the run `identity` of `total` items.
    static JournalContents read(const std::filesystem::path& path, std::string_view identity,
                                std::int32_t total);

    struct Opened {
        net::Status status = net::Status::success();
        std::unique_ptr<RunJournal> journal;
    };
    // A new journal for the run, holding `carried` already. The file is written whole (a torn
    // line of the run before is gone) and then appended to.
    static Opened create(const std::filesystem::path& path, std::string_view identity,
                         std::int32_t total, const std::vector<JournalEntry>& carried);

    // Moves a journal out of the way under a free name beside it ("<journal>.old",
    // "<journal>.old-2", ...); the new name, or nothing with `error` set.
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& path,
                                                         std::string* error);

    // Appends one entry with a single write. Safe from any thread. A failed write is reported
    // once: later failures return success, so that one broken disk gives one log line.
    net::Status append(const JournalEntry& entry);

    const std::filesystem::path& path() const { return path_; }

private:
    RunJournal(std::filesystem::path path, int fd);

    std::filesystem::path path_;
    int fd_ = -1;
    std::mutex mutex_;
    bool broken_ = false;
};

}  // namespace quillet::package
