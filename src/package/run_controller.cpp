#include "package/run_controller.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/package_paths.h"
#include "app/run_settings_check.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "app/user_interface.h"
#include "itemlist/duplicate_ids.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "package/listing_csv.h"
#include "package/run_control.h"
#include "package/run_journal.h"
#include "package/run_progress.h"

namespace quillet::package {

struct RunController::Run {
    std::shared_ptr<RunControl> control = std::make_shared<RunControl>();
    std::filesystem::path packagePath;
    std::filesystem::path pictureFolder;
    std::int32_t total = 0;
    int outputFormat = 0;  // read once at the start, for the header and every record
    std::vector<std::thread> workers;
    std::atomic<int> workersReturned{0};
    // Writes the package of a run stopped with its records, off the user-interface thread.
    std::thread writer;
    std::shared_ptr<RunProgress> progress = std::make_shared<RunProgress>();
    std::shared_ptr<RunJournal> journal;
    // The records taken from the journal of an unfinished run: they go first into the package.
    std::string carriedText;
    std::vector<int> carriedRows;
    std::vector<int> carriedLacking;  // of those, the rows whose records lack pictures
};

namespace {

std::string n(int value) { return std::to_string(value); }

// The package's folder as an absolute path, so that the description references hold one.
std::filesystem::path absoluteFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // An empty folder stands for the current directory. If the absolute path cannot be found, the
    // given one is used unnormalised.
    std::filesystem::path given = folder.empty() ? "." : folder;
    std::filesystem::path absolute = std::filesystem::absolute(given, error);
    std::string text = (error ? given : absolute.lexically_normal()).native();
    // Normalising keeps a trailing separator, so "/a/b/" is cut to "/a/b" while "/" stays as it
    // is. The recorded and the present folder are later compared and joined with "/" as text.
    while (text.size() > 1 && text.back() == app::kPathSeparator) {
        text.pop_back();
    }
    return text;
}

// Something other than a file at the package path (a folder, a device) is never replaced.
bool holdsSomethingElse(const std::filesystem::path& packagePath) {
    std::error_code error;
    // status follows links, so a link to a regular file passes; so does a path where nothing
    // exists yet.
    std::filesystem::file_status status = std::filesystem::status(packagePath, error);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

}  // namespace

RunController::RunController(RunServices services, RunView& view, ThreadStarter startThread)
    : services_(std::move(services)), view_(view), startThread_(std::move(startThread)) {
    if (!startThread_) {
        startThread_ = [](std::function<void()> task) { return std::thread(std::move(task)); };
    }
    // The observer captures this, so the returned handle is kept for the destructor to unregister
    // it.
    savedObserver_ = services_.settings.addSavedObserver([this](const app::RunSettings& saved) { settingsSaved(saved); });
}

RunController::~RunController() {
    services_.settings.removeSavedObserver(savedObserver_);
    std::vector<std::shared_ptr<Run>> runs;
    {
        std::lock_guard lock(mutex_);
        runs = runs_;
        current_.reset();
    }
    for (const auto& run : runs) {
        {
            std::lock_guard lock(run->control->packageLock);
            run->control->ended = true;
            run->control->requestStop();
        }
        run->control->resume();
    }
    for (const auto& run : runs) {
        for (std::thread& worker : run->workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
        // A package being written is written whole before the program goes.
        if (run->writer.joinable()) {
            run->writer.join();
        }
    }
}

void RunController::acceptJournal(const std::filesystem::path& packagePath) {
    std::lock_guard lock(mutex_);
    // Kept as the journal's path, since that is what takeJournal compares with. The next
    // takeJournal that gets as far as reading a journal clears it, whether or not it matched.
    acceptedJournal_ = RunJournal::pathFor(packagePath);
}

void RunController::settingsSaved(const app::RunSettings& saved) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mutex_);
        run = current_;
    }
    if (!run) {
        return;
    }
    if (base::Status numbers = app::checkRunSettings(saved.live); !numbers.ok()) {
        services_.log.appendLog(text::gbk("  新保存的设置有误，本次生成仍使用原来的设置：") +
                                text::replaceAll(numbers.reason(), "\r\n", " ") + "\r\n");
        return;
    }
    // The layout stays the run's: the header and every record of one package share it.
    app::RunSettings applied = saved;
    applied.outputFormat = run->outputFormat;
    applied.live.format4Selected = run->outputFormat == 4;
    if (applied == run->control->settings()) {
        return;
    }
    run->control->setSettings(applied);
    if (run->journal) {
        base::Status kept = run->journal->appendSettings(applied);
        if (!kept.ok()) {
            services_.log.appendLog(journalFailureLine(kept));
        }
    }
    services_.log.appendLog(text::gbk("  新保存的设置已用于本次生成：从各线程的下一个宝贝起生效\r\n"));
}

bool RunController::running() const {
    std::lock_guard lock(mutex_);
    return current_ != nullptr;
}

RunSummary RunController::lastSummary() const {
    std::lock_guard lock(mutex_);
    return summary_;
}

RunProgressFigures RunController::progress() const {
    // Takes a shared copy under the lock and reads the figures outside it. Before the first run
    // there is no progress object and default figures come back.
    std::shared_ptr<RunProgress> progress;
    {
        std::lock_guard lock(mutex_);
        progress = progress_;
    }
    return progress ? progress->figures() : RunProgressFigures{};
}

void RunController::reapFinishedWorkers() {
    std::vector<std::shared_ptr<Run>> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = runs_.begin(); it != runs_.end();) {
            if ((*it)->workersReturned.load() == kWorkers && *it != current_) {
                done.push_back(*it);
                it = runs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& run : done) {
        for (std::thread& worker : run->workers) {
            worker.join();
        }
        if (run->writer.joinable()) {
            run->writer.join();
        }
    }
}

void RunController::startRun(const std::filesystem::path& packagePath) {
    if (running()) {
        return;
    }
    itemlist::ItemList& list = services_.list;
    if (list.itemCount() == 0) {
        return;
    }
    if (packagePath.empty()) {
        services_.ui.showMessage(text::gbk("提示"), text::gbk("请检查保存的文件名是否正确！"));
        return;
    }
    app::PackagePaths paths = app::derivePackagePaths(packagePath);
    // Without a base name the pictures would land in the package's folder itself.
    if (paths.packageBaseName.empty()) {
        services_.ui.showMessage(text::gbk("提示"), text::gbk("请检查文件名是否正确！"));
        return;
    }
    if (holdsSomethingElse(packagePath)) {
        services_.ui.showMessage(text::gbk("提示"), text::gbk("请检查保存的文件名是否正确！\r\n") +
                                                        app::pathText(packagePath) +
                                                        text::gbk("：不是普通文件"));
        return;
    }
    if (list.itemCount() > kItemLimit) {
        services_.ui.showMessage(
            text::gbk("提示"),
            text::gbk("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"));
        return;
    }
    app::RunSettings settings = services_.settings.runSettings();
    if (base::Status numbers = app::checkRunSettings(settings.live); !numbers.ok()) {
        services_.ui.showMessage(text::gbk("提示"), numbers.reason());
        return;
    }
    reapFinishedWorkers();

    auto run = std::make_shared<Run>();
    run->packagePath = packagePath;
    // Without its picture folder a package would lose every picture: such a run does not start.
    const std::filesystem::path pictureFolder = absoluteFolder(paths.packageDir / paths.packageBaseName);
    std::vector<std::string> logLines;
    std::vector<JournalEntry> carried;
    const std::filesystem::path journalPath = RunJournal::pathFor(packagePath);
    // Rows without an ID name no item, and a row whose item an earlier row names would put the
    // item into the package twice: both go before the run; the rest are the run's items.
    std::vector<int> dropped;
    int repeated = 0;
    std::vector<std::string> ids;
    {
        std::set<std::string> seen;
        const std::vector<itemlist::ItemEntry> rows = list.rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].itemId.empty()) {
                dropped.push_back(static_cast<int>(i) + 1);
            } else if (!seen.insert(itemlist::itemIdKey(rows[i].itemId)).second) {
                dropped.push_back(static_cast<int>(i) + 1);
                ++repeated;
            } else {
                ids.push_back(rows[i].itemId);
            }
        }
    }
    if (!takeJournal(journalPath, pictureFolder, ids, settings, carried, logLines)) {
        return;
    }
    run->outputFormat = settings.outputFormat;

    {
        std::error_code error;
        std::filesystem::create_directories(pictureFolder, error);
        if (error) {
            services_.ui.showMessage(
                text::gbk("提示"), text::gbk("无法创建图片文件夹，请检查保存的文件名是否正确！\r\n") +
                                       app::pathText(pictureFolder) + "\r\n" +
                                       text::utf8ToGbk(error.message()));
            return;
        }
    }

    list.deleteRows(dropped);
    if (repeated > 0) {
        services_.log.appendLog(text::gbk("  去除重复ID宝贝 ") + n(repeated) +
                                text::gbk(" 个（同一宝贝只生成一次）\r\n"));
    }
    const std::int32_t total = list.itemCount();
    services_.log.appendLog(text::gbk("  去除空ID宝贝【实际宝贝数量为") + n(total) +
                            text::gbk("  个宝贝】\r\n"));
    for (const std::string& line : logLines) {
        services_.log.appendLog(line);
    }

    run->total = total;
    run->pictureFolder = pictureFolder;
    auto journalled = std::make_shared<std::vector<bool>>(static_cast<std::size_t>(total) + 1, false);
    for (const JournalEntry& entry : carried) {
        run->carriedText += entry.record;
        run->carriedRows.push_back(entry.row);
        if (entry.lackingPictures) {
            run->carriedLacking.push_back(entry.row);
        }
        (*journalled)[static_cast<std::size_t>(entry.row)] = true;
    }
    if (!carried.empty()) {
        services_.log.appendLog(text::gbk("  从上次未完成的数据包中取回 ") + n(static_cast<int>(carried.size())) +
                                text::gbk(" 个宝贝，不再重新下载\r\n"));
    }
    JournalRun journalRun{pictureFolder, list.rows(), settings};
    RunJournal::Opened journal = RunJournal::create(journalPath, journalRun, carried);
    if (journal.status.ok()) {
        run->journal = std::move(journal.journal);
    } else {
        services_.log.appendLog(text::gbk("  无法创建续传记录，程序中断后将无法续传！") +
                                journal.status.reason() + "\r\n");
    }
    services_.runState.setPackagePaths(paths.packageDir, paths.packageBaseName);
    if (!services_.runState.beginRun(total)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        current_ = run;
        runs_.push_back(run);
        pauseCaptionPaused_ = false;
        progress_ = run->progress;
    }
    run->control->setSettings(settings);
    run->progress->begin(total, static_cast<std::int32_t>(carried.size()));
    view_.setPauseCaption(text::gbk("暂停"));

    WorkerRun workerRun;
    workerRun.control = run->control;
    workerRun.pictureFolder = run->pictureFolder;
    workerRun.outputFormat = run->outputFormat;
    workerRun.progress = run->progress;
    workerRun.journal = run->journal;
    workerRun.journalled = std::move(journalled);
    std::weak_ptr<Run> weakRun = run;
    workerRun.finish = [this, weakRun](int worker, int lastItem) {
        if (auto owner = weakRun.lock()) {
            finishRun(owner, worker, lastItem);
        }
    };
    std::vector<int> unstarted;
    for (int worker = 1; worker <= kWorkers; ++worker) {
        try {
            run->workers.push_back(startThread_([this, worker, workerRun, raw = run.get()] {
                runWorker(worker, services_, workerRun);
                raw->workersReturned.fetch_add(1);
            }));
        } catch (const std::system_error&) {
            unstarted.push_back(worker);
        }
    }
    view_.setRunning(true);
    if (runStarted_) {
        runStarted_(packagePath);
    }
    for (int worker : unstarted) {
        leaveUnstarted(run, worker);
    }
}

bool RunController::takeJournal(const std::filesystem::path& journalPath,
                                const std::filesystem::path& pictureFolder, const std::vector<std::string>& ids,
                                app::RunSettings& settings, std::vector<JournalEntry>& carried,
                                std::vector<std::string>& logLines) {
    // A pipe or a device where the journal goes would take the records nowhere.
    if (base::Status plain = app::regularFileOrNothing(journalPath); !plain.ok()) {
        services_.ui.showMessage(text::gbk("提示"), text::gbk("请检查保存的文件名是否正确！\r\n") + plain.reason());
        return false;
    }
    JournalContents found = RunJournal::read(journalPath, ids, settings);
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        accepted = acceptedJournal_ == journalPath;
        acceptedJournal_.clear();
    }
    if (found.kind == JournalContents::Kind::None) {
        return true;
    }
    bool takeUp = false;
    if (found.kind == JournalContents::Kind::ThisRun) {
        app::MessageAnswer answer =
            accepted ? app::MessageAnswer::Yes
                     : services_.ui.showMessage(text::gbk("提示"), text::gbk("发现上次未完成的数据包，是否继续？"),
                                                app::MessageButtons::YesNo, app::MessageIcon::Question);
        if (answer != app::MessageAnswer::Yes && answer != app::MessageAnswer::No) {
            return false;
        }
        takeUp = answer == app::MessageAnswer::Yes;
    } else if (found.kind == JournalContents::Kind::OtherSettings) {
        // Its records were made with other settings: going on means going on with those. Taken up
        // at start-up with the settings of now, it was the seller's choice to fetch everything.
        app::MessageAnswer answer = accepted ? app::MessageAnswer::No : services_.ui.showMessage(
            text::gbk("提示"),
            text::gbk("发现上次未完成的数据包，但当时的设置与现在的设置不同。\r\n\r\n"
                      "点< 是 >---使用当时的设置继续（设置页将显示当时的设置）\r\n\r\n"
                      "点< 否 >---使用现在的设置重新开始\r\n\r\n"
                      "点<取消>---不开始"),
            app::MessageButtons::YesNoCancel, app::MessageIcon::Question);
        if (answer != app::MessageAnswer::Yes && answer != app::MessageAnswer::No) {
            return false;
        }
        if (answer == app::MessageAnswer::Yes) {
            if (base::Status numbers = app::checkRunSettings(found.run.settings.live); !numbers.ok()) {
                services_.ui.showMessage(text::gbk("提示"), numbers.reason());
                return false;
            }
            services_.settings.restore(found.run.settings);
            settings = found.run.settings;
            logLines.push_back(text::gbk("  已使用上次未完成的数据包当时的设置\r\n"));
            takeUp = true;
        }
    }
    if (takeUp) {
        placeJournalled(found, pictureFolder, ids, carried, logLines);
        return true;
    }
    std::string error;
    std::optional<std::filesystem::path> aside = RunJournal::setAside(journalPath, &error);
    if (!aside) {
        // Starting anyway would write over the records of that run.
        services_.ui.showMessage(text::gbk("提示"), text::gbk("无法将上次未完成的数据包记录改名保存！\r\n") +
                                                        app::pathText(journalPath) + text::gbk("：") + error);
        return false;
    }
    logLines.push_back((found.kind == JournalContents::Kind::OtherRun
                            ? text::gbk("  发现另一个列表的未完成数据包记录，已改名保存为：")
                            : text::gbk("  上次未完成的数据包记录已改名保存为：")) +
                       app::pathText(*aside) + "\r\n");
    return true;
}

void RunController::placeJournalled(JournalContents& found, const std::filesystem::path& pictureFolder,
                                    const std::vector<std::string>& ids, std::vector<JournalEntry>& carried,
                                    std::vector<std::string>& logLines) {
    // A record whose pictures are gone or changed is fetched again; the others are pointed at the
    // package's present folder, wherever it was when they were made.
    std::vector<JournalEntry> usable;
    int refetched = 0;
    for (JournalEntry& entry : found.entries) {
        if (RunJournal::takeUp(entry, found.run.pictureFolder, pictureFolder, found.run.settings.outputFormat)) {
            usable.push_back(std::move(entry));
        } else {
            ++refetched;
        }
    }
    if (refetched > 0) {
        logLines.push_back(text::gbk("  上次未完成的数据包中有 ") + n(refetched) +
                           text::gbk(" 个宝贝的图片文件已缺失或已改变，将重新下载\r\n"));
    }
    // The same items may stand in another order now: each record goes to the row its item has
    // in the run (rows are counted after those without an ID or repeating one are gone).
    std::map<std::string, std::int32_t> rowOf;
    for (std::size_t row = 0; row < ids.size(); ++row) {
        rowOf.emplace(ids[row], static_cast<std::int32_t>(row) + 1);
    }
    std::set<std::int32_t> taken;
    for (JournalEntry& entry : usable) {
        auto it = rowOf.find(entry.itemId);
        if (it != rowOf.end() && taken.insert(it->second).second) {
            entry.row = it->second;
            carried.push_back(std::move(entry));
        }
    }
}

// Counts the missing worker as one that has exited, so the threads that did start can still bring
// the count to kWorkers. After a stop nothing is counted, as the run has already ended.
void RunController::leaveUnstarted(const std::shared_ptr<Run>& run, int worker) {
    int exited = 0;
    {
        app::PackageLockHeld held(run->control->packageLock);
        if (!run->control->stopRequested()) {
            exited = services_.runState.countExit(held);
        }
    }
    run->workersReturned.fetch_add(1);
    // Called with the package lock released, because endOnce takes it again. The 0 stands for no
    // last item in the log line.
    if (exited == kWorkers) {
        finishRun(run, worker, 0);
    }
}

void RunController::togglePause() {
    std::shared_ptr<Run> run;
    bool pausing = false;
    {
        std::lock_guard lock(mutex_);
        run = current_;
        // The flag follows the button's caption and flips even when no run is on; startRun sets it
        // back to "暂停". Workers and progress are paused and resumed together.
        pausing = !pauseCaptionPaused_;
        pauseCaptionPaused_ = pausing;
    }
    if (run) {
        if (pausing) {
            run->control->pause();
            run->progress->pause();
        } else {
            run->control->resume();
            run->progress->resume();
        }
    }
    view_.setPauseCaption(text::gbk(pausing ? "继续" : "暂停"));
}

void RunController::stopRun() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mutex_);
        run = current_;
    }
    if (!run) {
        return;
    }
    // A run that has ended and is only writing its package has nothing left to stop.
    {
        std::lock_guard lock(run->control->packageLock);
        if (run->control->ended) {
            return;
        }
    }
    app::MessageAnswer answer = services_.ui.showMessage(
        text::gbk("是否将已完成的宝贝生成数据包！"),
        text::gbk("点< 是 >---中止并将已完成的宝贝生成数据包！\r\n\r\n点< 否 >---直接中止！\r\n\r\n"
                 "点<取消>---不中止返回继续处理！"),
        app::MessageButtons::YesNoCancel, app::MessageIcon::Question);
    if (answer != app::MessageAnswer::Yes && answer != app::MessageAnswer::No) {
        return;
    }
    std::string packageText;
    RunSummary summary;
    if (!endOnce(*run, true, answer == app::MessageAnswer::Yes, packageText, summary)) {
        return;
    }
    run->control->resume();
    if (answer == app::MessageAnswer::No) {
        {
            std::lock_guard lock(mutex_);
            current_.reset();
        }
        keepJournal(*run);
        run->progress->leftList(services_.list.revision());
        view_.setRunning(false);
        return;
    }
    summary.total = run->total;
    summary.failure = summary.total - summary.success;
    {
        std::lock_guard lock(mutex_);
        summary_ = summary;
    }
    // The window stays responsive while a large package is written; the run counts as going on
    // until it is written, so no other run starts on the same files meanwhile.
    auto text = std::make_shared<const std::string>(std::move(packageText));
    try {
        run->writer = startThread_([this, run, text] { writeAndClose(run, *text); });
    } catch (const std::system_error&) {
        writeAndClose(run, *text);
    }
}

void RunController::finishRun(const std::shared_ptr<Run>& run, int worker, int lastItem) {
    std::string packageText;
    RunSummary summary;
    if (!endOnce(*run, false, true, packageText, summary)) {
        return;
    }
    summary.total = run->total;
    summary.failure = summary.total - summary.success;
    {
        std::lock_guard lock(mutex_);
        summary_ = summary;
    }
    services_.log.appendLog(text::gbk(" 线程：") + n(worker) + text::gbk(" 第：") + n(lastItem) + "/" +
                            n(summary.total) + text::gbk(" 个宝贝 下载完成！成功： ") +
                            n(summary.success) + text::gbk(" 失败：") + n(summary.failure) +
                            text::gbk(" 正在写文件...\r\n"));
    writeAndClose(run, packageText);
}

void RunController::writeAndClose(const std::shared_ptr<Run>& run, const std::string& packageText) {
    bool written = writePackage(*run, packageText);
    services_.ui.runOnUiThread([this, run, written] {
        {
            std::lock_guard lock(mutex_);
            if (current_ == run) {
                current_.reset();
            }
        }
        closeRun(run, written);
    });
}

bool RunController::endOnce(Run& run, bool stop, bool takePackage, std::string& packageText,
                            RunSummary& summary) {
    app::PackageLockHeld held(run.control->packageLock);
    if (run.control->ended) {
        return false;
    }
    run.control->ended = true;
    if (stop) {
        run.control->requestStop();
    }
    services_.runState.endRun(held);
    run.progress->end();
    if (takePackage) {
        packageText = run.carriedText + services_.runState.packageText(held);
        summary.resumed = static_cast<std::int32_t>(run.carriedRows.size());
        summary.success = services_.runState.successCount(held) + summary.resumed;
        summary.lackingPictures = run.control->lackingPictures + static_cast<std::int32_t>(run.carriedLacking.size());
    }
    return true;
}

bool RunController::writePackage(const Run& run, const std::string& packageText) {
    std::string text = composePackage(packageText, run.outputFormat);
    base::Status written = app::writeFileBytes(run.packagePath, text);
    if (written.ok()) {
        services_.log.appendLog(text::gbk(" 文件写成功！\r\n"));
        // The package holds every journalled record now.
        std::error_code error;
        std::filesystem::remove(RunJournal::pathFor(run.packagePath), error);
        return true;
    }
    services_.log.appendLog(text::gbk(" 文件写入失败！") + written.reason() + "\r\n");
    keepJournal(run);
    return false;
}

void RunController::keepJournal(const Run& run) {
    if (!run.journal) {
        return;
    }
    if (base::Status kept = run.journal->flush(); !kept.ok()) {
        services_.log.appendLog(journalFailureLine(kept));
    }
}

std::vector<ItemProblem> RunController::itemProblems(const Run& run, const std::vector<int>& doneRows,
                                                    std::map<int, std::string> problems) const {
    std::set<int> done(doneRows.begin(), doneRows.end());
    for (int row : run.carriedLacking) {
        problems.emplace(row, text::gbk("缺少图片（取自上次未完成的数据包）"));
    }
    const std::vector<itemlist::ItemEntry> rows = services_.list.rows();
    const int counted = std::min<int>(run.total, static_cast<int>(rows.size()));
    for (int row = 1; row <= counted; ++row) {
        if (done.count(row) == 0 && problems.count(row) == 0) {
            // A stop leaves the items no worker got to, or finished, without a word of their own.
            problems.emplace(row, text::gbk(run.control->stopRequested() ? "生成已停止，未下载完成" : "没有生成数据"));
        }
    }
    std::vector<ItemProblem> listed;
    for (auto& [row, reason] : problems) {
        if (row >= 1 && row <= counted) {
            const itemlist::ItemEntry& entry = rows[static_cast<std::size_t>(row - 1)];
            listed.push_back(ItemProblem{entry.itemName, entry.itemId, std::move(reason)});
        }
    }
    return listed;
}

void RunController::closeRun(const std::shared_ptr<Run>& run, bool written) {
    std::vector<int> doneRows;
    std::map<int, std::string> problems;
    {
        std::lock_guard lock(run->control->packageLock);
        doneRows = run->carriedRows;
        doneRows.insert(doneRows.end(), run->control->doneRows.begin(), run->control->doneRows.end());
        problems = run->control->problems;
    }
    RunSummary summary;
    {
        std::lock_guard lock(mutex_);
        summary_.packageWritten = written;
        summary_.packagePath = run->packagePath;
        // Read before the done rows go: the rows still are those the run counted.
        summary_.problems = itemProblems(*run, doneRows, std::move(problems));
        summary = summary_;
    }
    if (written) {
        services_.list.deleteRows(doneRows);
    } else {
        // The copied items stay in the list, so nothing is lost from sight.
        services_.ui.showMessage(text::gbk("提示"),
                                 text::gbk("数据包文件写入失败，已完成的宝贝仍留在列表中！\r\n") +
                                     app::pathText(run->packagePath));
    }
    if (summary.lackingPictures > 0) {
        services_.log.appendLog(text::gbk("  缺少图片的宝贝：") + n(summary.lackingPictures) +
                                text::gbk(" 个，请查看上面的图片下载失败记录！\r\n"));
    }
    // Its figures stay on show until the list changes.
    run->progress->leftList(services_.list.revision());
    view_.openSummary(summary);
    view_.setRunning(false);
}

}  // namespace quillet::package
