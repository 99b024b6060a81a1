/*
 * Finds the newest journal that can be read and, if the user agrees, sets the program up to go on
 * with that run. Candidates are the journals lying in the run directory and the one beside the
 * package whose path remember() stored. offer() asks up to three questions before it replaces the
 * list and hands the package to the controller; a refusal of either of the first two leaves list
 * and settings as they were.
 */
#include "package/unfinished_run.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "app/file_bytes.h"
#include "app/settings.h"
#include "app/user_interface.h"
#include "itemlist/item_list.h"
#include "package/run_controller.h"
#include "text/gbk_codec.h"

namespace quillet::package {
namespace {

constexpr std::string_view kJournalEnding = ".journal";

// A journal that is a plain file: anything else (a pipe, a device) is never opened.
bool plainFile(const std::filesystem::path& path) {
    // symlink_status does not follow links, so a symbolic link is refused too, whatever it points
    // at. When the status cannot be read, the result is no regular file either.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// Cuts the ending off without looking, so `journal` must end in it: "/a/b.zip.journal" gives
// "/a/b.zip".
std::filesystem::path packageOf(const std::filesystem::path& journal) {
    const std::string& text = journal.native();
    return std::filesystem::path(text.substr(0, text.size() - kJournalEnding.size()));
}

}  // namespace

std::filesystem::path UnfinishedRun::lastPackageFile(const std::filesystem::path& runDirectory) {
    return runDirectory / "options" / "last-package";
}

void UnfinishedRun::remember(const std::filesystem::path& runDirectory, const std::filesystem::path& packagePath) {
    std::error_code error;
    // Stored as an absolute path, so that it still holds when the program is next started from
    // another directory; latest() takes no other kind.
    std::filesystem::path absolute = std::filesystem::absolute(packagePath, error);
    if (!error) {
        // Only a convenience: a failure costs the offer at the next start, nothing else.
        (void)app::writeFileBytes(lastPackageFile(runDirectory), absolute.lexically_normal().native());
    }
}

std::optional<UnfinishedRun::Found> UnfinishedRun::latest(const std::filesystem::path& runDirectory) {
    std::vector<std::filesystem::path> journals;
    std::error_code error;
    // Looks at the directory itself, not below it. An error ends the loop, but the journals found
    // until then stay candidates.
    for (std::filesystem::directory_iterator it(runDirectory, error), end; !error && it != end; it.increment(error)) {
        const std::string& name = it->path().native();
        if (name.size() > kJournalEnding.size() && name.ends_with(kJournalEnding)) {
            journals.push_back(it->path());
        }
    }
    if (plainFile(lastPackageFile(runDirectory))) {
        app::FileRead last = app::readFileBytes(lastPackageFile(runDirectory));
        // The stored bytes count as a path only when they are absolute and hold no NUL, at which a
        // system call would cut the path short.
        if (last.status.ok() && !last.bytes.empty() && last.bytes.front() == '/' &&
            last.bytes.find('\0') == std::string::npos) {
            // A package in the run directory can put its journal in the list twice; that costs at
            // most a second reading.
            journals.push_back(RunJournal::pathFor(std::filesystem::path(last.bytes)));
        }
    }
    // Newest first; only as many are read as it takes to find one that can be taken up.
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> dated;
    for (const std::filesystem::path& journal : journals) {
        // The times are taken once, before sorting, so a file written meanwhile cannot upset the
        // order. A remembered package with no journal beside it fails here and drops out.
        std::filesystem::file_time_type time = std::filesystem::last_write_time(journal, error);
        if (!error && plainFile(journal)) {
            dated.emplace_back(time, journal);
        }
    }
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [time, journal] : dated) {
        JournalContents contents = RunJournal::inspect(journal);
        // inspect() gives ThisRun for whatever run a readable journal names; the comparison with
        // the present settings is left to offer().
        if (contents.kind == JournalContents::Kind::ThisRun) {
            return Found{packageOf(journal), std::move(contents)};
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> UnfinishedRun::offer(const std::filesystem::path& runDirectory,
                                                          itemlist::ItemList& list, app::Settings& settings,
                                                          RunController& controller, app::UserInterface& ui) {
    // Taking up a journal replaces the list and perhaps the settings, which must not happen under
    // a run that is using them.
    if (controller.running()) {
        return std::nullopt;
    }
    std::optional<Found> found = latest(runDirectory);
    if (!found) {
        return std::nullopt;
    }
    const std::filesystem::path& package = found->package;
    const JournalContents& journal = found->journal;
    const std::string done = std::to_string(journal.entries.size()) + "/" + std::to_string(journal.run.rows.size());
    app::MessageAnswer answer =
        ui.showMessage(text::gbk("提示"),
                       text::gbk("发现上次未完成的数据包，是否继续？\r\n\r\n") + app::pathText(package) +
                           text::gbk("\r\n已完成 ") + done + text::gbk(" 个宝贝，继续时不再重新下载。"),
                       app::MessageButtons::YesNo, app::MessageIcon::Question);
    // Anything but a clear Yes counts as a refusal.
    if (answer != app::MessageAnswer::Yes) {
        return std::nullopt;
    }
    // Asked only when there are rows to lose; an empty list is filled without a question.
    if (list.itemCount() > 0) {
        app::MessageAnswer replace = ui.showMessage(
            text::gbk("提示"), text::gbk("继续上次的数据包将用它的宝贝列表替换现在的列表，是否继续？"),
            app::MessageButtons::YesNo, app::MessageIcon::Question);
        if (replace != app::MessageAnswer::Yes) {
            return std::nullopt;
        }
    }
    if (!(journal.run.settings == settings.runSettings())) {
        app::MessageAnswer which = ui.showMessage(
            text::gbk("提示"),
            text::gbk("上次生成时的设置与现在的设置不同。\r\n\r\n"
                      "点< 是 >---使用上次的设置继续，已完成的宝贝不再重新下载\r\n\r\n"
                      "点< 否 >---使用现在的设置，所有宝贝重新下载"),
            app::MessageButtons::YesNo, app::MessageIcon::Question);
        // Unlike the questions before, a No here does not cancel: the journal's list is still
        // taken over, and only the present settings stay.
        if (which == app::MessageAnswer::Yes) {
            settings.restore(journal.run.settings);
        }
    }
    // Reached only with all questions answered, so the list is never replaced for an offer that is
    // then turned down.
    list.replaceRows(journal.run.rows);
    controller.acceptJournal(package);
    return package;
}

}  // namespace quillet::package
