#include "gui/harvest_action.h"

#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <utility>

#include "gui/gbk_qstring.h"
#include "itemlist/harvester.h"

namespace quillet::gui {

HarvestAction::HarvestAction(itemlist::Harvester& harvester, QLineEdit* addressBox, QPushButton* addButton,
                             QObject* parent)
    : QObject(parent), harvester_(harvester), addressBox_(addressBox), addButton_(addButton) {
    if (addButton_ != nullptr) {
        connect(addButton_, &QPushButton::clicked, this, &HarvestAction::clicked);
    }
    if (addressBox_ != nullptr) {
        // Enter adds as the button would; it never stops the work (the button may be held by a run).
        connect(addressBox_, &QLineEdit::returnPressed, this, [this] {
            if (!busy_ && addButton_ != nullptr) {
                addButton_->click();
            }
        });
    }
}

HarvestAction::~HarvestAction() {
    if (fetch_.started() && fetching_) {
        harvester_.stop();
    }
    fetch_.join();
}

void HarvestAction::clicked() {
    if (busy_) {
        stopAdding();
    } else {
        start();
    }
}

void HarvestAction::start() {
    if (addressBox_ == nullptr) {
        return;
    }
    std::string typed = toGbk(addressBox_->text());
    busy_ = true;
    fetching_ = true;
    stop_ = net::Cancellation();
    emit fetchStarted();
    const bool started = fetch_.start(
        [this, typed = std::move(typed), stop = stop_] {
            try {
                harvester_.addAddressesToList(typed, stop);
                harvester_.waitForCrawlers();
            } catch (...) {
                // The harvester reports what it can to the log; nothing may leave this thread.
            }
            fetching_ = false;
            return true;
        },
        [this] { fetchEnded(); });
    if (!started) {
        fetching_ = false;
        busy_ = false;
        emit fetchFinished();
    }
}

void HarvestAction::stopAdding() {
    // A second click while the stopped work winds down has nothing more to stop.
    if (!stop_.cancelled()) {
        harvester_.stopAdding(stop_);
    }
}

void HarvestAction::fetchEnded() {
    fetch_.join();
    busy_ = false;
    emit fetchFinished();
}

}  // namespace quillet::gui
