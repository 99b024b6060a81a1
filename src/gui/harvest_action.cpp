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
        connect(addButton_, &QPushButton::clicked, this, &HarvestAction::start);
    }
}

HarvestAction::~HarvestAction() {
    if (fetch_.started() && fetching_) {
        harvester_.stop();
    }
    fetch_.join();
}

void HarvestAction::start() {
    if (busy_ || addressBox_ == nullptr) {
        return;
    }
    std::string address = toGbk(addressBox_->text());
    busy_ = true;
    fetching_ = true;
    emit fetchStarted();
    const bool started = fetch_.start(
        [this, address = std::move(address)] {
            try {
                harvester_.addAddressToList(address);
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

void HarvestAction::fetchEnded() {
    fetch_.join();
    busy_ = false;
    emit fetchFinished();
}

}  // namespace quillet::gui
