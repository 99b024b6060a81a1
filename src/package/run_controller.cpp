#include "package/run_controller.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/package_paths.h"
#include "app/run_settings_check.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "app/user_interface.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"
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
    std::shared_ptr<RunProgress> progress = std::make_shared<RunProgress>();
    std::shared_ptr<RunJournal> journal;
    // The records taken from the journal of an unfinished run: they go first into the package.
    std::string carriedText;
    std::vector<int> carriedRows;
    std::int32_t carriedLacking = 0;
};

namespace {

std::string n(int value) { return std::to_string(value); }

// The package's folder as an absolute path, so that the description references hold one.
std::filesystem::path absoluteFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path given = folder.empty() ? "." : folder;
    std::filesystem::path absolute = std::filesystem::absolute(given, error);
    std::string text = (error ? given : absolute.lexically_normal()).native();
    while (text.size() > 1 && text.back() == app::kPathSeparator) {
        text.pop_back();
    }
    return text;
}

// Something other than a file at the package path (a folder, a device) is never replaced.
bool holdsSomethingElse(const std::filesystem::path& packagePath) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(packagePath, error);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

}  // namespace

RunController::RunController(RunServices services, RunView& view, ThreadStarter startThread)
    : services_(std::move(services)), view_(view), startThread_(std::move(startThread)) {
    if (!startThread_) {
        startThread_ = [](std::function<void()> task) { return std::thread(std::move(task)); };
    }
}

RunController::~RunController() {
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
    }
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
    if (net::Status numbers = app::checkRunSettings(services_.settings.live()); !numbers.ok()) {
        services_.ui.showMessage(text::gbk("提示"), numbers.reason());
        return;
    }
    reapFinishedWorkers();

    auto run = std::make_shared<Run>();
    run->packagePath = packagePath;
    run->outputFormat = services_.settings.outputFormat();
    std::vector<std::string> logLines;
    std::vector<JournalEntry> carried;
    const std::filesystem::path journalPath = RunJournal::pathFor(packagePath);
    std::string identity;
    {
        std::vector<std::string> ids;
        for (const itemlist::ItemEntry& row : list.rows()) {
            if (!row.itemId.empty()) {
                ids.push_back(row.itemId);
            }
        }
        identity = RunJournal::runIdentity(ids, run->outputFormat, services_.settings.descPictureMode(),
                                           services_.settings.pictureFailurePolicy(),
                                           services_.settings.live());
        if (!takeJournal(journalPath, identity, ids, carried, logLines)) {
            return;
        }
    }

    // Without its picture folder a package would lose every picture: such a run does not start.
    const std::filesystem::path pictureFolder = absoluteFolder(paths.packageDir / paths.packageBaseName);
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

    std::vector<int> withoutId;
    std::vector<itemlist::ItemEntry> rows = list.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].itemId.empty()) {
            withoutId.push_back(static_cast<int>(i) + 1);
        }
    }
    list.deleteRows(withoutId);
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
        run->carriedLacking += entry.lackingPictures ? 1 : 0;
        (*journalled)[static_cast<std::size_t>(entry.row)] = true;
    }
    if (!carried.empty()) {
        services_.log.appendLog(text::gbk("  从上次未完成的数据包中取回 ") + n(static_cast<int>(carried.size())) +
                                text::gbk(" 个宝贝，不再重新下载\r\n"));
    }
    RunJournal::Opened journal = RunJournal::create(journalPath, identity, total, carried);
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
    for (int worker : unstarted) {
        leaveUnstarted(run, worker);
    }
}

bool RunController::takeJournal(const std::filesystem::path& journalPath, const std::string& identity,
                                const std::vector<std::string>& ids, std::vector<JournalEntry>& carried,
                                std::vector<std::string>& logLines) {
    const auto total = static_cast<std::int32_t>(ids.size());
    JournalContents found = RunJournal::read(journalPath, identity, total);
    if (found.kind == JournalContents::Kind::None) {
        return true;
    }
    if (found.kind == JournalContents::Kind::ThisRun) {
        app::MessageAnswer answer =
            services_.ui.showMessage(text::gbk("提示"), text::gbk("发现上次未完成的数据包，是否继续？"),
                                     app::MessageButtons::YesNo, app::MessageIcon::Question);
        if (answer == app::MessageAnswer::Yes) {
            // The same items may stand in another order now: each record goes to a row of its
            // item, its own row when that still holds it.
            std::vector<bool> taken(ids.size(), false);
            std::vector<JournalEntry> unplaced;
            for (JournalEntry& entry : found.entries) {
                auto row = static_cast<std::size_t>(entry.row) - 1;
                if (ids[row] == entry.itemId && !taken[row]) {
                    taken[row] = true;
                    carried.push_back(std::move(entry));
                } else {
                    unplaced.push_back(std::move(entry));
                }
            }
            for (JournalEntry& entry : unplaced) {
                for (std::size_t row = 0; row < ids.size(); ++row) {
                    if (!taken[row] && ids[row] == entry.itemId) {
                        taken[row] = true;
                        entry.row = static_cast<std::int32_t>(row) + 1;
                        carried.push_back(std::move(entry));
                        break;
                    }
                }
            }
            return true;
        }
        if (answer != app::MessageAnswer::No) {
            return false;
        }
    }
    std::string error;
    std::optional<std::filesystem::path> aside = RunJournal::setAside(journalPath, &error);
    if (!aside) {
        // Starting anyway would write over the records of that run.
        services_.ui.showMessage(text::gbk("提示"), text::gbk("无法将上次未完成的数据包记录改名保存！\r\n") +
                                                        app::pathText(journalPath) + text::gbk("：") + error);
        return false;
    }
    logLines.push_back((found.kind == JournalContents::Kind::ThisRun
                            ? text::gbk("  上次未完成的数据包记录已改名保存为：")
                            : text::gbk("  发现另一个列表或另一套设置的未完成数据包记录，已改名保存为：")) +
                       app::pathText(*aside) + "\r\n");
    return true;
}

void RunController::leaveUnstarted(const std::shared_ptr<Run>& run, int worker) {
    int exited = 0;
    {
        app::PackageLockHeld held(run->control->packageLock);
        if (!run->control->stopRequested()) {
            exited = services_.runState.countExit(held);
        }
    }
    run->workersReturned.fetch_add(1);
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
    {
        std::lock_guard lock(mutex_);
        current_.reset();
    }
    if (answer == app::MessageAnswer::No) {
        view_.setRunning(false);
        return;
    }
    summary.total = run->total;
    summary.failure = summary.total - summary.success;
    {
        std::lock_guard lock(mutex_);
        summary_ = summary;
    }
    closeRun(run, writePackage(*run, packageText));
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
        summary.lackingPictures = run.control->lackingPictures + run.carriedLacking;
    }
    return true;
}

bool RunController::writePackage(const Run& run, const std::string& packageText) {
    std::string text = composePackage(packageText, run.outputFormat);
    net::Status written = app::writeFileBytes(run.packagePath, text);
    if (written.ok()) {
        services_.log.appendLog(text::gbk(" 文件写成功！\r\n"));
        // The package holds every journalled record now.
        std::error_code error;
        std::filesystem::remove(RunJournal::pathFor(run.packagePath), error);
        return true;
    }
    services_.log.appendLog(text::gbk(" 文件写入失败！") + written.reason() + "\r\n");
    return false;
}

void RunController::closeRun(const std::shared_ptr<Run>& run, bool written) {
    RunSummary summary;
    {
        std::lock_guard lock(mutex_);
        summary_.packageWritten = written;
        summary = summary_;
    }
    if (written) {
        std::vector<int> doneRows;
        {
            std::lock_guard lock(run->control->packageLock);
            doneRows = run->carriedRows;
            doneRows.insert(doneRows.end(), run->control->doneRows.begin(), run->control->doneRows.end());
        }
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
    view_.openSummary(summary);
    view_.setRunning(false);
}

}  // namespace quillet::package
