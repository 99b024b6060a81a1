#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

#include "package/run_view.h"

namespace quillet::gui {

class SummaryWindow;

// The run controller's view in the main window: switches the controls a run takes from the
// user, sets the pause button's caption and opens the summary window. The controls belong to
// other widgets and are found by name in `window`; one that is missing is skipped. Every call
// comes on the user-interface thread.
class RunPresenter : public QObject, public package::RunView {
    Q_OBJECT

public:
    explicit RunPresenter(QWidget* window, QObject* parent = nullptr);
    ~RunPresenter() override;

    // The configured address behind the summary window's button (GBK, as the endpoints give it).
    void setFailureHelp(std::string_view address);

    void setRunning(bool running) override;
    void setPauseCaption(std::string_view caption) override;
    void openSummary(const package::RunSummary& summary) override;

    // The summary window last opened, while it is open.
    SummaryWindow* summaryWindow() const;

private:
    QPointer<QWidget> window_;
    QString failureHelp_;
    QPointer<SummaryWindow> summary_;
};

}  // namespace quillet::gui
