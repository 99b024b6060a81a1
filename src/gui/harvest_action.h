#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <thread>

class QLineEdit;
class QPushButton;

namespace quillet::itemlist {
class Harvester;
}

namespace quillet::gui {

// "添加到列表": reads the address box and hands the address to the harvester on a thread of its
// own, so that the window keeps painting while a page is fetched. The button stays disabled
// until that fetch has ended; the harvester's crawler threads go on in the background.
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

    // A run disables the button as well; it comes back only when neither holds it.
    void setRunActive(bool active);

signals:
    void fetchFinished();

private:
    void start();
    void fetchEnded();
    void updateButton();

    itemlist::Harvester& harvester_;
    QPointer<QLineEdit> addressBox_;
    QPointer<QPushButton> addButton_;
    std::thread fetch_;
    std::atomic<bool> fetching_{false};
    bool busy_ = false;
    bool runActive_ = false;
};

}  // namespace quillet::gui
