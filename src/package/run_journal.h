#pragma once

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/settings_page.h"
#include "base/status.h"
#include "itemlist/item_entry.h"

namespace quillet::package {

// A picture file an item's record refers to: its name under the picture folder and its size.
struct JournalPicture {
    std::string name;  // native path bytes, relative to the picture folder
    std::uint64_t size = 0;

    bool operator==(const JournalPicture&) const = default;
};

// One record a run appended to its package, with what it takes to put it back into a package
// without fetching the item again.
struct JournalEntry {
    std::int32_t row = 0;  // 1-based list position in the run
    std::string itemId;
    bool lackingPictures = false;
    std::string record;  // marker form, exactly as appended to the package text
    std::vector<JournalPicture> pictures;

    bool operator==(const JournalEntry&) const = default;
};

// What a run was, kept at the head of its journal so that it can be taken up again as it was.
struct JournalRun {
    std::filesystem::path pictureFolder;     // absolute, as the records refer to it
    std::vector<itemlist::ItemEntry> rows;   // the run's list, in order
    app::RunSettings settings;               // the latest the records were made with

    bool operator==(const JournalRun&) const = default;
};

// What a journal found beside a package holds.
struct JournalContents {
    enum class Kind {
        None,           // no journal
        ThisRun,        // a journal of the same items and settings: its entries can be used
        OtherSettings,  // the same items, made with other settings
        OtherRun        // another list, or a journal that cannot be read
    };
    Kind kind = Kind::None;
    JournalRun run;  // when the journal could be read
    std::vector<JournalEntry> entries;
    std::int32_t ignoredLines = 0;  // torn or damaged lines that were left out
};

// The run journal: every record a run appends to its package also goes, with its row, item ID
// and picture files, to "<package>.journal" beside it, one write per record. When the program or
// the machine dies before the package is written, the next run on the same package takes the
// journalled records instead of fetching those items again.
//
// The file is made of lines "<md5 of the rest> <rest>\n". A line whose sum does not match (the
// torn last line of a killed process, a damaged one) is left out. Fields are separated by a
// space and have every byte below "!", "%" and DEL written as "%XX", so nothing a shop wrote can
// split a line or a field. The first line names the run: "journal 2 <items identity> <total>";
// then "folder <picture folder>", one "row <n> <name> <price> <address> <ID>" per list row, a
// "settings ..." line for the settings at the start and for each save during the run (the last
// one holds), and "item <row> <ID> <lacking pictures 0/1> <record> <pictures>" per record.
class RunJournal {
public:
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // "<package>.journal", beside the package.
    static std::filesystem::path pathFor(const std::filesystem::path& packagePath);

    // The identity of a run's items in whatever order (a shop harvested again after a crash lists
    // the same items in another order), as 32 hexadecimal digits.
    static std::string itemsIdentity(const std::vector<std::string>& itemIds);

    // Reads the journal at `path` for a run of `itemIds` made with `settings`.
    static JournalContents read(const std::filesystem::path& path, const std::vector<std::string>& itemIds,
                                const app::RunSettings& settings);
    // Reads the journal at `path` as it is: ThisRun when it can be read, whatever run it names.
    static JournalContents inspect(const std::filesystem::path& path);

    // Makes an entry fit the picture folder the package has now: false when a picture file it
    // refers to is missing there or has another size than recorded (the item is fetched again);
    // otherwise its references into `recordedFolder` are pointed at `presentFolder`, in the forms a
    // package of `outputFormat` refers by.
    static bool takeUp(JournalEntry& entry, const std::filesystem::path& recordedFolder,
                       const std::filesystem::path& presentFolder, int outputFormat);

    struct Opened {
        base::Status status = base::Status::success();
        std::unique_ptr<RunJournal> journal;
    };
    // A new journal for the run, holding `carried` already. The file is written whole (a torn
    // line of the run before is gone) and then appended to.
    static Opened create(const std::filesystem::path& path, const JournalRun& run,
                         const std::vector<JournalEntry>& carried);

    // Moves a journal out of the way under a free name beside it ("<journal>.old",
    // "<journal>.old-2", ...); the new name, or nothing with `error` set.
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& path,
                                                         std::string* error);

    // Each appends one line with a single write. Safe from any thread. A failed write is reported
    // once: later failures return success, so that one broken disk gives one log line. Within a
    // second of an append, a thread of the journal's own brings the file system to disk (the
    // picture files the lines refer to included), at most once a second, so that a machine that
    // dies loses at most the last second of work; an append reports a failure of that too.
    base::Status append(const JournalEntry& entry);
    // The settings the records are made with from now on (saved during the run).
    base::Status appendSettings(const app::RunSettings& settings);

    // Brings the journal and the pictures written so far to disk now: for a run that ends
    // without its package. A failure is reported once, as for a write.
    base::Status flush();

    const std::filesystem::path& path() const { return path_; }

private:
    RunJournal(std::filesystem::path path, int fd);
    base::Status appendLine(const std::string& text);

    void flushWhileOpen();

    std::filesystem::path path_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool broken_ = false;
    bool flushBroken_ = false;
    bool unflushed_ = false;
    bool closing_ = false;
    std::optional<base::Status> flushFailure_;
    std::thread flusher_;
};

// The log line for a journal that could not be written: the run goes on, but cannot be resumed.
std::string journalFailureLine(const base::Status& status);

}  // namespace quillet::package
