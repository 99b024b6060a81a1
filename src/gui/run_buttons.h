#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>

class QPushButton;

namespace quillet::package {
class RunController;
}

namespace quillet::gui {

// The run's buttons of the main window: "生成数据包", "暂停"/"继续", "停止", and the caption-less
// hidden button "pms". `RunControls` switches them; this widget only passes the clicks on.
class RunButtons : public QWidget {
    Q_OBJECT

public:
    explicit RunButtons(QWidget* parent = nullptr);

    // Called once. Clicks go to `controller`, which must outlive this widget.
    // `packagePath` gives the save path at the moment of the click.
    void attach(package::RunController& controller,
                std::function<std::filesystem::path()> packagePath);
    // The same, with "生成数据包" doing `start` instead of starting the run on the path itself.
    void attachStart(package::RunController& controller, std::function<void()> start);

    QPushButton* startButton() const { return start_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* stopButton() const { return stop_; }

private:
    QPushButton* start_;
    QPushButton* pause_;
    QPushButton* stop_;
    QPushButton* pms_;
};

}  // namespace quillet::gui
