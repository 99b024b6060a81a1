/*
 * Fills a dialog with the counts of a run and settles in the constructor whether its help button
 * can act. The configured text passes through helpAddress once, and the stored result then decides
 * both the button's state and the click. An empty QUrl stands for a refused address, which isValid
 * reports as false.
 */
#include "gui/summary_window.h"

#include <QDesktopServices>

#include "ui_summary_window.h"

namespace quillet::gui {

SummaryWindow::SummaryWindow(const package::RunSummary& summary, const QString& failureHelp,
                             QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SummaryWindow>()), help_(helpAddress(failureHelp)) {
    ui_->setupUi(this);
    ui_->透明标签4->setText(QStringLiteral("下载总数： %1").arg(summary.total));
    ui_->透明标签2->setText(QStringLiteral("成功下载： %1").arg(summary.success));
    ui_->透明标签3->setText(QStringLiteral("下载失败： %1").arg(summary.failure));
    ui_->透明标签5->setText(QStringLiteral("缺少图片： %1").arg(summary.lackingPictures));
    ui_->透明标签5->setVisible(summary.lackingPictures > 0);
    ui_->透明标签6->setText(QStringLiteral("续传宝贝： %1").arg(summary.resumed));
    ui_->透明标签6->setVisible(summary.resumed > 0);
    ui_->按钮1->setVisible(summary.failure != 0);
    // Visibility follows the failures, this follows the address: two failures with an "ftp"
    // address give a visible but greyed button.
    ui_->按钮1->setEnabled(help_.isValid());
    connect(ui_->按钮1, &QPushButton::clicked, this, [this] {
        if (help_.isValid()) {
            QDesktopServices::openUrl(help_);
        }
    });
}

SummaryWindow::~SummaryWindow() = default;

QUrl SummaryWindow::helpAddress(const QString& configured) {
    QUrl url(configured.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A bare "help.html" parses as a relative URL, but has neither scheme nor host and is refused.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return url;
}

}  // namespace quillet::gui
