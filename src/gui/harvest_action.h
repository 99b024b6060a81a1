#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

#include "gui/background_fetch.h"

class QLineEdit;
class QPushButton;

namespace quillet::itemlist {
class Harvester;
}

namespace quillet::gui {

// "添加到列表": reads the address box and hands the address to the harvester on a thread of its
// own, so that the window keeps painting while a page is fetched. It tells when a fetch starts
// and ends, for the owner of the button's state (`RunControls`); a click during a fetch starts
// no second one. The harvester's crawler threads go on in the background.
//
// Must be destroyed before the harvester. Destroying it during a fetch stops the harvester (its
// page waits give up) so that the program can close at once.
class HarvestAction : public QObject {
    Q_OBJECT

public:
    HarvestAction(itemlist::Harvester& harvester, QLineEdit* addressBox, QPushButton* addButton,
                  QObject* parent = nullptr);
    ~HarvestAction() override;

    // True from the click until the fetch has ended.
    bool busy() const { return busy_; }

signals:
    void fetchStarted();
    void fetchFinished();

private:
    void start();
    void fetchEnded();

    itemlist::Harvester& harvester_;
    QPointer<QLineEdit> addressBox_;
    QPointer<QPushButton> addButton_;
    BackgroundFetch fetch_;
    std::atomic<bool> fetching_{false};
    bool busy_ = false;
};

}  // namespace quillet::gui
