#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::package {

// An item of a run that produced no record, or whose record lacks pictures (GBK texts, as remote
// as the list and the answers made them).
struct ItemProblem {
    std::string title;   // the item's name in the list
    std::string itemId;
    std::string reason;  // what the log said of it
};

// The figures of the summary window "复制完成！".
struct RunSummary {
    std::int32_t total = 0;
    std::int32_t success = 0;
    std::int32_t failure = 0;
    std::int32_t lackingPictures = 0;  // records whose main or property pictures are not all there
    std::int32_t resumed = 0;  // records taken from the journal of an unfinished run, in `success`
    bool packageWritten = true;  // false when the package file could not be written
    std::filesystem::path packagePath;
    // In list order: the failed items and those lacking pictures.
    std::vector<ItemProblem> problems;
};

// What the run controller shows: the desktop window, the command line and the tests each give
// one. Every call comes on the user-interface thread.
class RunView {
public:
    virtual ~RunView() = default;

    // The control states "during a run" (true) or "after a run" (false).
    virtual void setRunning(bool running) = 0;
    // The caption of the pause button: "暂停" or "继续" (GBK).
    virtual void setPauseCaption(std::string_view caption) = 0;
    // Opens the summary window without blocking.
    virtual void openSummary(const RunSummary& summary) = 0;
};

}  // namespace quillet::package
