#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "package/item_worker.h"
#include "package/run_journal.h"
#include "package/run_progress.h"
#include "package/run_view.h"
#include "app/settings_page.h"

namespace quillet::package {

class RunControl;

// Turns the item list into a data package: starts a run of five workers, pauses and resumes it,
// stops it with or without a partial package, and ends it when the last worker is done. Every
// public call but the worker's finish comes on the user-interface thread.
//
// Workers of a stopped run may still wait for an answer when a new run starts; they belong to
// their own RunControl and never touch the new run. A package is written off the user-interface
// thread. The controller joins every worker and writer it started when it goes, so no thread
// outlives the objects it uses and no package is left half written.
class RunController {
public:
    static constexpr int kWorkers = 5;
    static constexpr int kItemLimit = 1000;

    // Starts a thread that runs the task, or throws std::system_error as std::thread does when
    // none can be created. Empty: std::thread.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    RunController(RunServices services, RunView& view, ThreadStarter startThread = {});
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // "生成数据包" with the path of the save-path box.
    void startRun(const std::filesystem::path& packagePath);
    // The pause button: "暂停" pauses, "继续" resumes.
    void togglePause();
    // "停止": asks whether to write what is done, then ends the run as answered.
    void stopRun();

    // A journal at this package's path that the seller chose to go on with already (offered at
    // start-up): the next run on the path takes it up without asking again.
    void acceptJournal(const std::filesystem::path& packagePath);

    // Told on the user-interface thread with the package path of every run that starts.
    void onRunStarted(std::function<void(const std::filesystem::path&)> told) { runStarted_ = std::move(told); }

    bool running() const;
    RunSummary lastSummary() const;
    // The figures of the current run, or of the last one once it ended; safe from any thread.
    RunProgressFigures progress() const;

private:
    struct Run;

    void finishRun(const std::shared_ptr<Run>& run, int worker, int lastItem);
    // A worker whose thread could not be created leaves at once, as one that found no item.
    void leaveUnstarted(const std::shared_ptr<Run>& run, int worker);
    // Ends the run under its package lock, once: false when it had ended already. A stop also
    // tells its workers to leave; `takePackage` reads the records and their count as they stand.
    bool endOnce(Run& run, bool stop, bool takePackage, std::string& packageText, RunSummary& summary);
    // Writes the package of `packageText` (header added); false when the file could not be written.
    bool writePackage(const Run& run, const std::string& packageText);
    // Writes the package on the calling thread (never the user-interface thread's, unless no
    // thread could be had), then ends the run on the user-interface thread.
    void writeAndClose(const std::shared_ptr<Run>& run, const std::string& packageText);
    // Brings the journal of a run that ends without its package to disk.
    void keepJournal(const Run& run);
    // Removes the done rows (unless the package was lost), opens the summary, gives the controls back.
    void closeRun(const std::shared_ptr<Run>& run, bool written);
    // The run's failed items and those lacking pictures, in list order, with the list's names.
    std::vector<ItemProblem> itemProblems(const Run& run, const std::vector<int>& doneRows,
                                          std::map<int, std::string> problems) const;
    void reapFinishedWorkers();
    // Looks for the journal of an unfinished run on the package: asks whether to go on with it
    // (its records go into `carried`) or sets it aside. False when the run must not start.
    // A journal made with other settings may be taken up with those: `settings` then holds them.
    bool takeJournal(const std::filesystem::path& journalPath, const std::filesystem::path& pictureFolder,
                     const std::vector<std::string>& ids, app::RunSettings& settings,
                     std::vector<JournalEntry>& carried, std::vector<std::string>& logLines);
    // The journal's records that can go into the package as they are, each on its item's row.
    void placeJournalled(JournalContents& found, const std::filesystem::path& pictureFolder,
                         const std::vector<std::string>& ids, std::vector<JournalEntry>& carried,
                         std::vector<std::string>& logLines);
    // The seller saved the settings: checked values reach the running run from its next items.
    void settingsSaved(const app::RunSettings& saved);

    RunServices services_;
    RunView& view_;
    ThreadStarter startThread_;
    mutable std::mutex mutex_;
    std::shared_ptr<Run> current_;
    bool pauseCaptionPaused_ = false;
    RunSummary summary_;
    std::shared_ptr<RunProgress> progress_;  // of the current or the last run
    std::vector<std::shared_ptr<Run>> runs_;  // every run whose workers may still be running
    std::filesystem::path acceptedJournal_;
    int savedObserver_ = 0;
    std::function<void(const std::filesystem::path&)> runStarted_;
};

}  // namespace quillet::package
