/*
 * Takes a click on the start button through locking, an optional question and the start itself,
 * then tidies up when the run is closed. The lock is a local in start() until just before the
 * controller is called, so an early return gives it up; after that lock_ holds it until runClosed
 * or a start that did not take. runPath_ is set together with lock_ and tells runClosed which name
 * to move on from.
 */
#include "gui/run_starter.h"

#include <system_error>

#include "app/file_bytes.h"
#include "app/package_paths.h"
#include "gui/gbk_qstring.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "package/run_controller.h"
#include "package/run_journal.h"
#include "text/gbk_codec.h"

namespace quillet::gui {

RunStarter::RunStarter(ProgramCore& core, MainWindow& window) : core_(core), window_(window) {}

void RunStarter::start() {
    package::RunController* controller = core_.runController();
    if (controller == nullptr || controller->running()) {
        return;
    }
    std::filesystem::path path = window_.packagePath();
    // A run that cannot start needs neither lock nor question: the controller says why itself.
    if (core_.list().itemCount() == 0 || app::derivePackagePaths(path).packageBaseName.empty()) {
        controller->startRun(path);
        return;
    }
    // Locked before looking for an existing package, so that another holder of the lock cannot
    // write one between the question and the start.
    std::optional<app::PathLock> lock = takeLock(path);
    if (!lock) {
        return;
    }
    if (wouldReplace(path)) {
        // Worked out before asking, because the question names it and the same path is used if the
        // user picks it.
        const std::filesystem::path fresh = app::freshPackagePath(path);
        app::ChoiceButtons buttons{text::gbk("替换"), text::gbk("另存为新文件"), text::gbk("取消"),
                                   app::MessageAnswer::No};
        const app::MessageAnswer answer = core_.ui().askChoice(
            text::gbk("提示"),
            text::gbk("数据包已存在：") + app::pathText(path) +
                text::gbk("\r\n\r\n点<替换>---这次生成的数据包替换原有的文件！") +
                text::gbk("\r\n\r\n点<另存为新文件>---原有的文件不变，这次的数据包保存为：\r\n") +
                app::pathText(fresh) + text::gbk("\r\n\r\n点<取消>---不生成数据包，返回！"),
            buttons);
        // Replacing needs no branch: path and lock already fit, so control falls through to the
        // start.
        if (answer == app::MessageAnswer::Cancel) {
            return;
        }
        if (answer == app::MessageAnswer::No) {
            lock.reset();
            // With no different name, or one the window does not accept, nothing starts. The
            // window gets the name before it is locked, so it keeps that name even if the lock
            // then fails.
            if (fresh == path || !window_.setPackagePath(fresh)) {
                return;
            }
            path = fresh;
            lock = takeLock(path);
            if (!lock) {
                return;
            }
        }
    }
    // Kept before the start: a run that ends at once is closed before startRun returns.
    lock_ = std::move(lock);
    runPath_ = path;
    controller->startRun(path);
    // If the run ended inside startRun, runClosed has already emptied lock_ and this reset does
    // nothing; otherwise it frees the package of a run that never began.
    if (!controller->running()) {
        lock_.reset();
    }
}

void RunStarter::runClosed() {
    // Without a lock there is no run of this object to close, so the save path stays as it is and
    // a repeated call has no effect.
    if (!lock_) {
        return;
    }
    lock_.reset();
    const std::filesystem::path fresh = app::freshPackagePath(runPath_);
    if (fresh != runPath_) {
        window_.setPackagePath(fresh);
    }
}

std::optional<app::PathLock> RunStarter::takeLock(const std::filesystem::path& path) {
    // The run would make the package's folder; the lock beside the package needs it first.
    if (const std::filesystem::path folder = path.parent_path(); !folder.empty()) {
        // A folder that cannot be made is not reported here; the lock attempt below fails and
        // gives the reason.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    app::PathLock lock = app::PathLock::take(path);
    if (lock.held()) {
        return lock;
    }
    core_.ui().showMessage(text::gbk("提示"), lock.busy()
                                                  ? app::packageBusyMessage(path)
                                                  : text::gbk("请检查保存的文件名是否正确！\r\n") +
                                                        lock.status().reason());
    return std::nullopt;
}

bool RunStarter::wouldReplace(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link under the journal's name counts even if its
    // target is gone.
    if (std::filesystem::exists(
            std::filesystem::symlink_status(package::RunJournal::pathFor(path), error))) {
        return false;
    }
    // A folder of that name or a failed query gives false, and no question is asked.
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace quillet::gui
