#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

#include "gui/background_fetch.h"
#include "net/cancellation.h"

class QLineEdit;
class QPushButton;

namespace quillet::itemlist {
class Harvester;
}

namespace quillet::gui {

// "添加到列表", also by Enter in the address box: hands every address in the box to the
// harvester on a thread of its own, so that the window keeps painting while pages are fetched,
// and waits there for the crawls they start. It tells when that work starts and ends, for the
// owner of the button's state (`RunControls`), which makes the button "停止添加" meanwhile; a
// click then stops the work at once.
//
// Must be destroyed before the harvester. Destroying it during the work stops the harvester (its
// page waits give up) so that the program can close at once.
class HarvestAction : public QObject {
    Q_OBJECT

public:
    HarvestAction(itemlist::Harvester& harvester, QLineEdit* addressBox, QPushButton* addButton,
                  QObject* parent = nullptr);
    ~HarvestAction() override;

    // True from the click until the fetches and crawls have ended.
    bool busy() const { return busy_; }

signals:
    void fetchStarted();
    void fetchFinished();

private:
    void clicked();
    void start();
    void stopAdding();
    void fetchEnded();

    itemlist::Harvester& harvester_;
    QPointer<QLineEdit> addressBox_;
    QPointer<QPushButton> addButton_;
    BackgroundFetch fetch_;
    net::Cancellation stop_;  // the signal of the work under way
    std::atomic<bool> fetching_{false};
    bool busy_ = false;
};

}  // namespace quillet::gui
