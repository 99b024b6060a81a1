#include "cli/generate_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/endpoints.h"
#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/output_format.h"
#include "app/package_paths.h"
#include "app/path_lock.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "cli/print_entry.h"
#include "cli/run_home.h"
#include "cli/stop_signals.h"
#include "cli/terminal_interface.h"
#include "cli/terminal_progress.h"
#include "itemapi/credential_pool.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "net/cancellation.h"
#include "text/gbk_codec.h"
#include "net/page_request.h"
#include "package/run_controller.h"
#include "package/run_journal.h"
#include "package/run_progress.h"

namespace quillet::cli {
namespace {

// The shell's status for a command ended by Ctrl-C.
constexpr int kInterrupted = 130;

// Lets the signal thread reach the controller once it exists, and only while it does.
class StopTarget {
public:
    // A stop that came while no controller was attached reaches it now.
    void attach(package::RunController* controller, TerminalInterface* ui) {
        // Shares its lock with stop(), so a stop either finds the controller set here or has
        // already left interrupted_ for this call to see; none is lost in between.
        std::lock_guard lock(mutex_);
        controller_ = controller;
        ui_ = ui;
        if (interrupted_) {
            stopController();
        }
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            interrupted_ = true;
            stopController();
        }
        // Cancelled whether or not a controller is attached, which is how a stop reaches the
        // credentials exchange.
        signal_.cancel();
    }
    bool interrupted() {
        std::lock_guard lock(mutex_);
        return interrupted_;
    }
    // Given by stop(), for the exchanges before the run.
    const net::Cancellation& signal() const { return signal_; }

private:
    // Call with mutex_ held. The lock stays taken until stopRun() has returned on the
    // user-interface thread, so attach(nullptr, nullptr) waits for it and the controller cannot be
    // destroyed in the middle of the call.
    void stopController() {
        if (controller_ != nullptr && !stopSent_) {
            stopSent_ = true;
            ui_->runOnUiThread([this] { controller_->stopRun(); });
        }
    }

    std::mutex mutex_;
    package::RunController* controller_ = nullptr;
    TerminalInterface* ui_ = nullptr;
    bool interrupted_ = false;
    // Set by the first stop passed on, so pressing Ctrl-C again does not call stopRun() a second
    // time.
    bool stopSent_ = false;
    net::Cancellation signal_;
};

// What --keep-failed must not name, each with the words that say what it is.
std::optional<std::string> keepFailedClash(const std::filesystem::path& keep, const std::filesystem::path& list,
                                           const std::filesystem::path& out) {
    const std::filesystem::path journal = package::RunJournal::pathFor(out);
    const std::pair<std::filesystem::path, std::string> taken[] = {
        {out, "the package (--out)"},
        {list, "the item list (--list)"},
        {journal, "the package's journal " + journal.string()},
        {app::PathLock::lockFileOf(out), "the package's lock file"},
        {app::PathLock::lockFileOf(list), "the item list's lock file"},
    };
    // The first match is reported, so the order of the table decides the wording when several
    // entries are the same file.
    for (const auto& [path, what] : taken) {
        if (app::namesSameFile(keep, path)) {
            return what;
        }
    }
    return std::nullopt;
}

int interruptedBeforeTheRun() {
    complain("interrupted before the run began; nothing was written");
    return kInterrupted;
}

}  // namespace

int runGenerate(const CommandLine& line) {
    StopTarget target;
    StopSignals signals([&target] { target.stop(); });

    auto listPath = line.option("list");
    auto outPath = line.option("out");
    if (!listPath || !outPath || !line.arguments().empty()) {
        complain("usage: quillet generate --list LIST.txt --out PACKAGE.csv [--format 4|5|5u] "
                 "[--keep-failed FILE] [--resume|--fresh] [--home DIR]");
        return 2;
    }
    if (line.flag("resume") && line.flag("fresh")) {
        complain("--resume and --fresh exclude each other");
        return 2;
    }
    int format = 0;
    if (auto given = line.option("format")) {
        std::optional<int> named = app::formatNamed(*given);
        if (!named) {
            complain("--format takes 4, 5 or 5u, not \"" + *given + "\"");
            return 2;
        }
        format = *named;
    }

    const std::filesystem::path list(*listPath);
    const std::filesystem::path out(*outPath);
    if (app::namesSameFile(list, out)) {
        complain("请检查保存的文件名是否正确！数据包不能写到宝贝列表 " + *outPath + " 上");
        return 2;
    }
    const std::optional<std::string> keepPath = line.option("keep-failed");
    if (keepPath) {
        if (std::optional<std::string> clash = keepFailedClash(*keepPath, list, out)) {
            complain("--keep-failed " + *keepPath + " names the same file as " + *clash + "; nothing was changed");
            return 2;
        }
    }
    // A FIFO or a device at one of these names would hold the command until some other program
    // opens it, or refuse it only after every item was fetched.
    const std::filesystem::path journalPath = package::RunJournal::pathFor(out);
    std::vector<std::pair<std::filesystem::path, std::string>> runFiles{
        {out, "the package " + *outPath + " could not be written: "},
        {journalPath, "the package's journal " + journalPath.string() + " cannot be used: "}};
    if (keepPath) {
        runFiles.emplace_back(*keepPath, "cannot write the failed items: ");
    }
    for (const auto& [path, what] : runFiles) {
        if (base::Status usable = app::regularFileOrNothing(path); !usable.ok()) {
            complain(what + text::gbkToUtf8(usable.reason()));
            return 1;
        }
    }
    if (target.interrupted()) {
        return interruptedBeforeTheRun();
    }
    // Held until the command ends, so that a second command on the same package refuses
    // instead of writing over this one's records.
    app::PathLock packageLock = app::PathLock::take(out);
    if (packageLock.busy()) {
        complain(text::gbkToUtf8(app::packageBusyMessage(out)));
        return 1;
    }
    if (!packageLock.held()) {
        complain("the package " + *outPath + " could not be written: " +
                 text::gbkToUtf8(packageLock.status().reason()));
        return 1;
    }

    const std::optional<std::filesystem::path> home = runHome(line);
    if (!home) {
        return 1;
    }
    app::Endpoints endpoints = app::loadEndpoints(*home);
    app::Settings settings(app::Settings::settingsFilePath(*home));
    settings.loadSettings();
    if (format != 0) {
        settings.commitOutputFormat(format);
    }

    itemlist::ListFileRead listRead = itemlist::readListFile(list);
    if (!listRead.status.ok()) {
        complain("cannot read the item list: " + text::gbkToUtf8(listRead.status.reason()));
        return 1;
    }
    if (listRead.rows.empty()) {
        complain("the item list " + *listPath + " holds no items; nothing to generate");
        return 0;
    }

    if (target.interrupted()) {
        return interruptedBeforeTheRun();
    }
    itemapi::CredentialPoolLoad credentials =
        itemapi::loadCredentialPool(endpoints.identity, endpoints, target.signal());
    if (target.interrupted()) {
        return interruptedBeforeTheRun();
    }
    if (!credentials.status.ok() || credentials.pool.empty()) {
        complain("no credentials from the configuration service: " +
                 text::gbkToUtf8(credentials.status.reason()));
        return 1;
    }

    app::RunState runState;
    runState.setUserIdentity(endpoints.identity);
    itemlist::ItemList items;
    items.replaceRows(std::move(listRead.rows));
    // Outlives the log, whose lines it keeps clear of.
    TerminalProgress progress;
    app::OperationLog log;
    log.addObserver([&progress](const std::string& entry) { progress.aboveLine([&entry] { printEntry(entry); }); });
    TerminalInterface ui;
    ui.setResumeAnswer(line.flag("resume")  ? app::MessageAnswer::Yes
                       : line.flag("fresh") ? app::MessageAnswer::No
                                            : app::MessageAnswer::Cancel);

    if (line.flag("resume") && !std::filesystem::exists(std::filesystem::symlink_status(journalPath))) {
        // A script may ask for --resume every time: the run goes on as a fresh one.
        complain("--resume: there is no unfinished package record " + journalPath.string() +
                 " to go on with; generating the whole package");
    }

    std::optional<package::RunSummary> summary;
    {
        package::RunController controller(
            package::RunServices{runState, items, log, settings, credentials.pool, endpoints, ui}, ui);
        bool started = false;
        ui.runOnUiThread([&] {
            controller.startRun(out);
            started = controller.running() || ui.summary().has_value();
        });
        if (!started) {
            if (ui.resumeRefused()) {
                complain("发现上次未完成的数据包记录 " + journalPath.string() +
                         "：加 --resume 继续（已下载的宝贝不再下载），或加 --fresh 将它改名保存后重新开始");
            }
            return target.interrupted() ? kInterrupted : 1;
        }
        progress.setSample([&controller] {
            package::RunProgressFigures figures = controller.progress();
            return figures.running ? package::progressLine(figures) : std::string();
        });
        target.attach(&controller, &ui);
        ui.waitUntilIdle();
        target.attach(nullptr, nullptr);
        progress.setSample({});
        summary = ui.summary();
    }
    // Exchanges the stopped workers left behind end by themselves; give them a moment.
    net::waitForPageExchanges(std::chrono::seconds(5));

    if (!summary) {
        return target.interrupted() ? kInterrupted : 1;
    }
    std::printf("%s%d\n%s%d\n%s%d\n", "下载总数： ", summary->total, "成功下载： ", summary->success,
                "下载失败： ", summary->failure);
    std::fflush(stdout);
    if (keepPath) {
        base::Status kept = itemlist::writeListFile(std::filesystem::path(*keepPath), items.rows());
        if (!kept.ok()) {
            complain("cannot write the failed items: " + text::gbkToUtf8(kept.reason()));
            return 1;
        }
    }
    if (!summary->packageWritten) {
        complain("the package " + *outPath + " could not be written");
        return 1;
    }
    return target.interrupted() ? kInterrupted : 0;
}

}  // namespace quillet::cli
