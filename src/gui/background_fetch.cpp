#include "gui/background_fetch.h"

#include <QMetaObject>

#include <system_error>
#include <utility>

namespace quillet::gui {

bool BackgroundFetch::start(std::function<bool()> fetch, std::function<void()> shown) {
    join();
    QObject* receiver = receiver_;
    try {
        thread_ = std::thread([receiver, fetch = std::move(fetch), shown = std::move(shown)] {
            if (fetch()) {
                // Queued to the receiver, so that it runs on the receiver's thread.
                QMetaObject::invokeMethod(receiver, shown, Qt::QueuedConnection);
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

}  // namespace quillet::gui
