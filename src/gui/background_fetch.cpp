#include "gui/background_fetch.h"

#include <QMetaObject>

#include <system_error>
#include <utility>

namespace quillet::gui {

bool BackgroundFetch::start(std::function<bool()> fetch, std::function<void()> shown) {
    join();
    shown_ = std::move(shown);
    try {
        thread_ = std::thread([this, fetch = std::move(fetch)] {
            if (fetch()) {
                // Delivered only while this object lives: it joins this thread first.
                QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void BackgroundFetch::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundFetch::deliver() {
    if (shown_) {
        shown_();
    }
}

}  // namespace quillet::gui
