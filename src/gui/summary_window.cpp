#include "gui/summary_window.h"

#include <algorithm>

#include <QClipboard>
#include <QLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidgetItem>

#include "gui/gbk_qstring.h"
#include "ui_summary_window.h"

namespace quillet::gui {
namespace {

// A remote text on one line of the list and of the copied text: control characters and line
// separators would break a row.
QString oneLine(const std::string& gbkText) {
    QString text = fromGbk(gbkText);
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

}  // namespace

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

    const QString package = QFile::decodeName(QByteArray::fromStdString(summary.packagePath.native()));
    ui_->数据包路径->setText(QStringLiteral("数据包：") + QDir::toNativeSeparators(package));
    ui_->数据包路径->setVisible(!package.isEmpty());
    if (!package.isEmpty()) {
        folder_ = QUrl::fromLocalFile(QFileInfo(package).absolutePath());
    }
    ui_->打开所在文件夹->setVisible(folder_.isValid());
    connect(ui_->打开所在文件夹, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(folder_); });

    // Without an address the button could do nothing.
    ui_->按钮1->setVisible(summary.failure != 0 && help_.isValid());
    connect(ui_->按钮1, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(help_); });

    showProblems(summary.problems);
    connect(ui_->复制失败宝贝, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(problemsText()); });
}

SummaryWindow::~SummaryWindow() = default;

void SummaryWindow::showProblems(const std::vector<package::ItemProblem>& problems) {
    const bool any = !problems.empty();
    ui_->失败宝贝说明->setVisible(any);
    ui_->失败宝贝列表->setVisible(any);
    ui_->复制失败宝贝->setVisible(any);
    const QFontMetrics metrics = fontMetrics();
    const int em = metrics.horizontalAdvance(QLatin1Char('M'));
    if (!any) {
        // Wide enough for a path of some length on few lines.
        resize(std::max(sizeHint().width(), em * 32), sizeHint().height());
        resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
        return;
    }
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(problems.size()));
    for (const package::ItemProblem& problem : problems) {
        rows << new QTreeWidgetItem(QStringList{oneLine(problem.title), oneLine(problem.itemId), oneLine(problem.reason)});
    }
    ui_->失败宝贝列表->addTopLevelItems(rows);
    QHeaderView* header = ui_->失败宝贝列表->header();
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    ui_->失败宝贝列表->setColumnWidth(0, em * 24);
    resize(em * 60, metrics.height() * 26);
}

QString SummaryWindow::problemsText() const {
    QString text;
    const QTreeWidget* list = ui_->失败宝贝列表;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        text += row->text(0) + QLatin1Char('\t') + row->text(1) + QLatin1Char('\t') + row->text(2) + QLatin1Char('\n');
    }
    return text;
}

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
