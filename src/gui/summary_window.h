#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>

#include "package/run_view.h"

namespace Ui {
class SummaryWindow;
}

namespace quillet::gui {

// "复制完成！": the figures of an ended run, where its package is, and which items failed or lack
// pictures and why. Opened without blocking the main window; the button "点击查看为什么会失败！"
// appears when items failed and a help address is configured.
class SummaryWindow : public QDialog {
    Q_OBJECT

public:
    // `failureHelp`: the configured address of the button; only an http or https address is
    // ever opened.
    SummaryWindow(const package::RunSummary& summary, const QString& failureHelp,
                  QWidget* parent = nullptr);
    ~SummaryWindow() override;

    // The address the button opens, or an empty URL when none may be opened.
    static QUrl helpAddress(const QString& configured);

    // The listed items as the clipboard gets them: one line each, name, ID and reason separated
    // by tabs.
    QString problemsText() const;

private:
    void showProblems(const std::vector<package::ItemProblem>& problems);

    std::unique_ptr<Ui::SummaryWindow> ui_;
    QUrl help_;
    QUrl folder_;
};

}  // namespace quillet::gui
