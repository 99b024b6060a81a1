#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string_view>

#include "package/run_view.h"

namespace quillet::gui {

class SummaryWindow;

// The summary window of a run: opens it over `window` without blocking and keeps the one last
// opened. The run's controls belong to `RunControls`. Every call comes on the user-interface
// thread.
class RunPresenter : public QObject {
    Q_OBJECT

public:
    explicit RunPresenter(QWidget* window, QObject* parent = nullptr);
    ~RunPresenter() override;

    // The configured address behind the summary window's button (GBK, as the endpoints give it).
    void setFailureHelp(std::string_view address);

    void openSummary(const package::RunSummary& summary);

    // The summary window last opened, while it is open.
    SummaryWindow* summaryWindow() const;

private:
    QPointer<QWidget> window_;
    QString failureHelp_;
    QPointer<SummaryWindow> summary_;
};

}  // namespace quillet::gui
