#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/date_time_text.h"
#include "app/endpoints.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"

namespace quillet::itemlist {

// A harvester with its list, log and run state; the log's clock stands still, so that every
// entry is one fixed date-time text followed by the message.
class HarvestHarness {
public:
    explicit HarvestHarness(app::Endpoints endpoints)
        : log_([] { return kNow; }),
          harvester_(std::make_unique<Harvester>(HarvestServices{list_, log_, runState_, std::move(endpoints)})) {
        log_.addObserver([this](const std::string& entry) {
            std::lock_guard lock(mutex_);
            messages_.push_back(entry.substr(prefix().size()));
        });
    }
    ~HarvestHarness() { harvester_.reset(); }

    // Types the address in `mode` ("单品", "列表" or "店铺", UTF-8) and waits for every crawler.
    void add(const std::string& mode, const std::string& address) {
        runState_.setCaptureMode(text::gbk(mode));
        harvester_->addAddressToList(address);
        harvester_->waitForCrawlers();
    }

    // The same for what was typed into the address box: every address in it.
    void addTyped(const std::string& mode, const std::string& typed) {
        runState_.setCaptureMode(text::gbk(mode));
        harvester_->addAddressesToList(typed);
        harvester_->waitForCrawlers();
    }

    Harvester& harvester() { return *harvester_; }
    void destroyHarvester() { harvester_.reset(); }
    ItemList& list() { return list_; }
    app::RunState& runState() { return runState_; }

    // The messages logged so far, GBK, in order.
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // How many messages begin with `start` (UTF-8).
    int count(const std::string& start) {
        const std::string wanted = text::gbk(start);
        int n = 0;
        for (const std::string& message : messages()) {
            n += message.rfind(wanted, 0) == 0 ? 1 : 0;
        }
        return n;
    }

private:
    static constexpr text::LocalDateTime kNow{2014, 12, 14, 10, 5, 3, 0};
    static const std::string& prefix() {
        static const std::string text = app::dateTimeText(kNow);
        return text;
    }

    ItemList list_;
    app::OperationLog log_;
    app::RunState runState_;
    std::mutex mutex_;
    std::vector<std::string> messages_;
    std::unique_ptr<Harvester> harvester_;
};

// The rows in a fixed order, for comparing lists that crawler threads filled in any order.
inline std::vector<ItemEntry> sortedEntries(std::vector<ItemEntry> rows) {
    std::sort(rows.begin(), rows.end(), [](const ItemEntry& a, const ItemEntry& b) {
        return std::tie(a.itemId, a.itemName, a.itemPrice, a.itemAddress) <
               std::tie(b.itemId, b.itemName, b.itemPrice, b.itemAddress);
    });
    return rows;
}

}  // namespace quillet::itemlist
