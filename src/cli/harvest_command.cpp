#include "cli/harvest_command.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/endpoints.h"
#include "app/operation_log.h"
#include "app/path_lock.h"
#include "app/run_state.h"
#include "cli/print_entry.h"
#include "cli/run_home.h"
#include "cli/terminal_progress.h"
#include "itemlist/crawl_job.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "text/gbk_codec.h"

namespace quillet::cli {
namespace {

constexpr const char* kUsage = "usage: quillet harvest --mode item|category|shop --list LIST.txt [--home DIR] ADDRESS...";

std::optional<std::string> captureModeFor(const std::string& mode) {
    if (mode == "item") {
        return itemlist::singleItemMode();
    }
    if (mode == "category") {
        return itemlist::categoryMode();
    }
    if (mode == "shop") {
        return itemlist::shopMode();
    }
    return std::nullopt;
}

}  // namespace

int runHarvest(const CommandLine& line) {
    auto mode = line.option("mode");
    auto listPath = line.option("list");
    if (!mode || !listPath || line.arguments().empty()) {
        complain(kUsage);
        return 2;
    }
    std::optional<std::string> captureMode = captureModeFor(*mode);
    if (!captureMode) {
        complain("--mode takes item, category or shop, not \"" + *mode + "\"");
        return 2;
    }

    const std::filesystem::path listFile(*listPath);
    itemlist::ItemList list;
    std::error_code error;
    if (std::filesystem::path folder = listFile.parent_path();
        !folder.empty() && !std::filesystem::is_directory(folder, error)) {
        // Found out now rather than after a harvest whose items would have nowhere to go.
        complain("cannot write the item list: there is no folder " + folder.native());
        return 1;
    }
    // Held until the list is written back, so that a second harvest on the same list refuses
    // instead of dropping this one's items.
    app::PathLock listLock = app::PathLock::take(listFile);
    if (listLock.busy()) {
        complain("宝贝列表 " + *listPath + " 正由另一个命令使用，请等它结束后再试！");
        return 1;
    }
    if (!listLock.held()) {
        complain("cannot write the item list: " + text::gbkToUtf8(listLock.status().reason()));
        return 1;
    }
    // A list that cannot even be looked for is read, so that the reason is reported.
    if (std::filesystem::exists(listFile, error) || error) {
        itemlist::ListFileRead read = itemlist::readListFile(listFile);
        if (!read.status.ok()) {
            complain("cannot read the item list: " + text::gbkToUtf8(read.status.reason()));
            return 1;
        }
        list.replaceRows(std::move(read.rows));
    }

    const std::optional<std::filesystem::path> home = runHome(line);
    if (!home) {
        return 1;
    }
    const int rowsBefore = list.itemCount();
    int alreadyListed = 0;
    app::RunState runState;
    runState.setCaptureMode(*captureMode);
    // Outlives the log, whose lines it keeps clear of.
    TerminalProgress progress;
    app::OperationLog log;
    log.addObserver([&progress](const std::string& entry) { progress.aboveLine([&entry] { printEntry(entry); }); });
    {
        itemlist::Harvester harvester(
            itemlist::HarvestServices{list, log, runState, app::loadEndpoints(*home)});
        progress.setSample([&harvester] {
            itemlist::CrawlProgress pages = harvester.crawlProgress();
            return pages.crawling ? itemlist::crawlProgressLine(pages) : std::string();
        });
        // One address at a time: a crawl started while another runs would take over its threads.
        for (const std::string& address : line.arguments()) {
            harvester.addAddressToList(text::utf8ToGbk(address));
            harvester.waitForCrawlers();
        }
        progress.setSample({});
        alreadyListed = harvester.rowsSkipped();
    }

    if (list.itemCount() == rowsBefore && alreadyListed > 0) {
        // Every item found was listed already: the harvest did its job and the list is as it was.
        return 0;
    }
    if (list.itemCount() == rowsBefore) {
        // The log above says why for each address; a script must not take this for a harvest.
        complain("no address gave an item to add; the item list " + *listPath + " is left as it was");
        return 1;
    }
    base::Status written = itemlist::writeListFile(listFile, list.rows());
    if (!written.ok()) {
        complain("cannot write the item list: " + text::gbkToUtf8(written.reason()));
        return 1;
    }
    return 0;
}

}  // namespace quillet::cli
