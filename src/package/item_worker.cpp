#include "package/item_worker.h"

#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/user_interface.h"
#include "itemapi/credential_pool.h"
#include "itemapi/item_record_fetch.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "package/item_mapping.h"
#include "package/listing_csv.h"
#include "package/picture_steps.h"
#include "package/run_control.h"
#include "package/run_journal.h"
#include "package/run_progress.h"
#include "parsing/regex_matcher.h"
#include "parsing/xml_document.h"

namespace quillet::package {
namespace {

std::string n(int value) { return std::to_string(value); }

class Worker {
public:
    Worker(int number, const RunServices& services, const WorkerRun& run)
        : number_(number), services_(services), run_(run), control_(*run.control),
          poolSize_(static_cast<int>(services.pool.size())) {}

    // There are two ways out: a stop returns at once and is not counted, while running out of rows
    // goes on to the exit count after the loop.
    void work() {
        int lastItem = 0;
        for (;;) {
            if (!go()) {
                return;
            }
            int item = 0;
            {
                app::PackageLockHeld held(control_.packageLock);
                // Asked again under the lock, because a stop can arrive between go() and taking
                // the lock, and no row should be claimed after it.
                if (control_.stopRequested()) {
                    return;
                }
                item = services_.runState.claimNext(held);
                // Rows restored from the journal are dropped within the same hold of the lock:
                // handed 2 and then 3, both marked, the worker keeps the next number, say 4. Past
                // the end of the vector journalled() is false, so the loop cannot run on beyond
                // the rows.
                while (journalled(item)) {
                    item = services_.runState.claimNext(held);
                }
            }
            // A number past the total means that no rows are left; it is the normal end of the
            // loop.
            if (item > services_.runState.total()) {
                break;
            }
            if (!copyItem(item)) {
                return;
            }
            lastItem = item;
        }
        int exited = 0;
        {
            app::PackageLockHeld held(control_.packageLock);
            if (control_.stopRequested()) {
                return;
            }
            exited = services_.runState.countExit(held);
        }
        // The count is raised under the lock, so a single worker sees it become 5. The callback
        // runs after the lock is released, and lastItem is still 0 when this worker completed no
        // item.
        if (exited == 5 && run_.finish) {
            run_.finish(number_, lastItem);
        }
    }

private:
    // The row number is used directly as the index, so entry 0 is not looked at. Without a vector,
    // or for a row past its end, the item is fetched as usual.
    bool journalled(int item) const {
        const std::vector<bool>* rows = run_.journalled.get();
        return rows != nullptr && item >= 1 && static_cast<std::size_t>(item) < rows->size() &&
               (*rows)[static_cast<std::size_t>(item)];
    }

    // The pause point: false when the run was stopped.
    bool go() { return control_.checkpoint() == RunControl::Checkpoint::Go; }

    // Passes the pause point before logging, so a paused worker stays silent until it goes on.
    // Callers must leave when this returns false.
    bool say(const std::string& line) {
        if (!go()) {
            return false;
        }
        services_.log.appendLog(line);
        return true;
    }

    // The position runs from 1 to poolSize_, and 0 means that none was used yet: with three
    // credentials the sequence is 1, 2, 3, 1. With an empty pool the number is not used, since
    // load() then sends no request.
    void nextCredential() {
        if (credential_ == poolSize_) {
            credential_ = 0;
        }
        ++credential_;
    }

    void load(const std::string& itemId, bool freshConnection) {
        std::string answer;
        if (poolSize_ > 0) {
            answer = itemapi::fetchItemRecord(itemId, services_.pool.at(static_cast<std::size_t>(credential_ - 1)),
                                              services_.endpoints, control_.stopSignal(), freshConnection);
        }
        answerEmpty_ = answer.empty();
        document_.load(answer);
    }

    // True when the loaded answer is the record of another item than `itemId`. An answer that
    // states no item ID cannot be told apart and counts as the item's.
    bool foreignRecord(const std::string& itemId) const {
        // Both IDs are trimmed before comparing, so surrounding blanks alone do not make a record
        // foreign.
        const std::string stated = text::trimBlanks(document_.getText("item_get_response/item/num_iid"));
        return !stated.empty() && stated != text::trimBlanks(itemId);
    }

    // Loads the item's answer. A record of another item (a mixed-up answer on a kept-open
    // connection, or a service that answered the wrong request) is fetched once more over a new
    // connection; a second one leaves the document empty, so the item fails.
    bool fetch(const std::string& itemId, const std::string& w, const std::string& i) {
        if (!go()) {
            return false;
        }
        load(itemId, false);
        if (!foreignRecord(itemId)) {
            return true;
        }
        if (!say(text::gbk("线程：") + w + text::gbk("  第") + i +
                 text::gbk("个宝贝返回了其他宝贝的数据（宝贝ID不符）！正在重试！\r\n"))) {
            return false;
        }
        load(itemId, true);
        if (foreignRecord(itemId)) {
            document_.clear();
            failure_ = text::gbk("返回的数据仍不是该宝贝的（宝贝ID不符），下载失败！");
            return say(text::gbk("线程：") + w + text::gbk("  第") + i + text::gbk("个宝贝") + failure_ + "\r\n");
        }
        return true;
    }

    // False when the worker must leave.
    bool copyItem(int item) {
        const std::string w = n(number_);
        const std::string i = n(item);
        const std::string total = n(services_.runState.total());
        // Settings saved while the run works apply from the next item on, never within one.
        const app::RunSettings settings = control_.settings();
        nextCredential();
        failure_.clear();
        int retries = 0;
        const std::string itemId = services_.list.rowText(item, 3);
        const std::string itemName = services_.list.rowText(item, 0);
        if (!say(text::gbk("线程：") + w + text::gbk("  开始下载 第：") + i + "/" + total +
                 text::gbk(" 个宝贝:") + itemName + "\r\n") ||
            !fetch(itemId, w, i)) {
            return false;
        }
        while (!document_.getText("@1/msg").empty()) {
            if (retries == poolSize_) {
                if (!say(giveUpLine(w, i))) {
                    return false;
                }
                credential_ = 0;
                break;
            }
            nextCredential();
            ++retries;
            if (!fetch(itemId, w, i) ||
                !say(text::gbk("线程：") + w + text::gbk("  第") + i + text::gbk("个宝贝下载失败！正在重试！\r\n"))) {
                return false;
            }
        }

        MappingSettings mapping{settings.live, run_.outputFormat};
        ItemRecord record;
        if (!say(text::gbk("线程：") + w + text::gbk("  开始获取 第：") + i + "/" + total +
                 text::gbk(" 个宝贝   基本信息！\r\n"))) {
            return false;
        }
        mapBasicFields(document_, itemId, record, mapping);
        if (!say(text::gbk("线程：") + w + text::gbk("  获取成功 第：") + i + "/" + total +
                 text::gbk(" 个宝贝   基本信息！\r\n")) ||
            !say(text::gbk("线程：") + w + text::gbk("  开始获取 第：") + i + "/" + total +
                 text::gbk("  个宝贝   描述信息！\r\n"))) {
            return false;
        }
        mapDescriptions(document_, record, mapping);
        if (!say(text::gbk("线程：") + w + text::gbk("  成功获取 第：") + i + "/" + total +
                 text::gbk("  个宝贝   描述信息！\r\n"))) {
            return false;
        }

        std::vector<std::string> missingPictures;
        std::vector<JournalPicture> pictures;
        if (!downloadPictures(item, settings, record, missingPictures, pictures)) {
            return false;
        }
        const bool lacksPictures = !missingPictures.empty();
        if (record.title.empty()) {
            if (failure_.empty()) {
                failure_ = text::gbk(answerEmpty_ ? "没有收到宝贝数据（网络无应答或超时）" : "宝贝数据中没有标题，无法生成");
                if (!say(text::gbk("线程：") + w + text::gbk("  第") + i + text::gbk("个宝贝下载失败！") + failure_ +
                         "\r\n")) {
                    return false;
                }
            }
            app::PackageLockHeld held(control_.packageLock);
            if (!control_.stopRequested()) {
                control_.problems[item] = failure_;
            }
        }

        if (!record.title.empty()) {
            std::string line = formatRecord(record, run_.outputFormat,
                                            services_.endpoints.mallItemPageHost);
            if (!go()) {
                return false;
            }
            bool appended = false;
            {
                app::PackageLockHeld held(control_.packageLock);
                if (!control_.stopRequested()) {
                    services_.runState.appendRecord(held, line);
                    control_.doneRows.push_back(item);
                    if (lacksPictures) {
                        ++control_.lackingPictures;
                        control_.problems[item] = lackingReason(missingPictures);
                    }
                    appended = true;
                }
            }
            if (appended && run_.journal) {
                base::Status kept = run_.journal->append(JournalEntry{item, itemId, lacksPictures, line, std::move(pictures)});
                if (!kept.ok()) {
                    services_.log.appendLog(journalFailureLine(kept));
                }
            }
            if (appended) {
                // On the user-interface thread, where a stop removes the done rows: a row is
                // selected only while it still is the row of this item.
                RunControl* control = &control_;
                itemlist::ItemList* list = &services_.list;
                services_.ui.runOnUiThread([control, list, item] {
                    if (!control->stopRequested()) {
                        list->selectRow(item);
                    }
                });
            }
        }
        if (run_.progress && !control_.stopRequested()) {
            run_.progress->itemFinished(!record.title.empty());
        }
        return say(text::gbk(" 线程：") + w + text::gbk(" 第：") + i + "/" + total +
                   text::gbk(" 个宝贝 下载完成！\r\n"));
    }

    // The give-up line points at the contact line only where there is one.
    std::string giveUpLine(const std::string& w, const std::string& i) {
        std::string said = document_.getText("@1/sub_msg");
        if (text::trimBlanks(said).empty()) {
            said = document_.getText("@1/msg");
        }
        failure_ = text::gbk("下载失败！服务返回：") + text::oneLineText(said);
        const std::string head = text::gbk("线程：") + w + text::gbk("  第") + i + text::gbk("个宝贝");
        if (!text::trimBlanks(services_.endpoints.contactLine).empty()) {
            return head + text::gbk("下载失败！####################请联系工具开始页下方的在线客服！\r\n");
        }
        return head + failure_ + "\r\n";
    }

    static std::string lackingReason(const std::vector<std::string>& missing) {
        std::string reason = text::gbk("缺少图片：") + missing.front();
        if (missing.size() > 1) {
            reason += text::gbk(" 等 ") + n(static_cast<int>(missing.size())) + text::gbk(" 张");
        }
        return reason;
    }

    bool downloadPictures(int item, const app::RunSettings& settings, ItemRecord& record,
                          std::vector<std::string>& missingPictures, std::vector<JournalPicture>& pictures) {
        PictureJob job;
        job.worker = number_;
        job.item = item;
        job.total = services_.runState.total();
        job.pictureFolder = run_.pictureFolder;
        job.descPictureMode = settings.descPictureMode;
        job.failurePolicy = settings.pictureFailurePolicy;
        job.outputFormat = run_.outputFormat;
        job.pageTimeoutSeconds = services_.endpoints.pageTimeoutSeconds;
        job.serviceTimeoutSeconds = services_.endpoints.serviceTimeoutSeconds;
        job.picturesAtOnce = services_.endpoints.picturesPerItem;
        job.checkpoint = [this] { return go(); };
        job.log = [this](std::string_view line) { services_.log.appendLog(line); };
        job.cancelled = control_.stopSignal();
        job.pictureMissing = [&missingPictures](const std::string& reason) { missingPictures.push_back(reason); };
        const std::string& folder = run_.pictureFolder.native();
        job.pictureStored = [&pictures, &folder](const std::filesystem::path& file, std::uint64_t size) {
            // Files are named inside the folder, so a journal taken up elsewhere finds them again.
            if (file.native().size() > folder.size() + 1 && file.native().compare(0, folder.size(), folder) == 0 &&
                file.native()[folder.size()] == '/') {
                pictures.push_back(JournalPicture{file.native().substr(folder.size() + 1), size});
            }
        };
        return downloadItemPictures(job, document_, record, matcher_);
    }

    const int number_;
    const RunServices& services_;
    const WorkerRun& run_;
    RunControl& control_;
    const int poolSize_;
    int credential_ = 0;
    bool answerEmpty_ = false;  // the last fetch brought nothing
    std::string failure_;       // why the current item fails, as its log line says (GBK)
    parsing::XmlDocument document_;
    parsing::RegexMatcher matcher_;
};

}  // namespace

void runWorker(int worker, const RunServices& services, const WorkerRun& run) {
    Worker(worker, services, run).work();
}

}  // namespace quillet::package
