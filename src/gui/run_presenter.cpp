/*
 * Disables and enables the window's controls around a run, relabels the pause button and replaces
 * the summary window. Controls are looked up by object name through one table on each call, so no
 * pointer to another widget's button is kept. The window and the summary are held in guarded
 * pointers, which turn null once Qt deletes the object.
 */
#include "gui/run_presenter.h"

#include <QAbstractButton>

#include <array>
#include <initializer_list>

#include "gui/gbk_qstring.h"
#include "gui/summary_window.h"

namespace quillet::gui {
namespace {

// A control a run switches: the names it may carry (its caption, its name in the window's
// design) and whether it is enabled during a run.
struct RunSwitched {
    std::initializer_list<const char16_t*> names;
    bool enabledWhileRunning;
};

// setPauseCaption takes entry 1 as the pause button, so that row must stay second.
const std::array<RunSwitched, 9> kSwitched{{
    {{u"生成数据包", u"开始"}, false},
    {{u"暂停", u"暂停按钮"}, true},
    {{u"停止", u"停止按钮"}, true},
    {{u"添加到列表"}, false},
    {{u"导入列表", u"添加到列表1"}, false},
    {{u"更改", u"添加到列表2"}, false},
    {{u"超级列表框1"}, false},
    {{u"删除", u"按钮6"}, false},
    {{u"清空", u"按钮7"}, false},
}};

// The first name that matches wins, so the order of names within a row matters.
QWidget* findNamed(QWidget* window, const RunSwitched& control) {
    for (const char16_t* name : control.names) {
        if (auto* found = window->findChild<QWidget*>(QString::fromUtf16(name))) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

RunPresenter::RunPresenter(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

RunPresenter::~RunPresenter() {
    // A summary without a window to belong to would outlive everything else.
    if (summary_ && summary_->parent() == nullptr) {
        delete summary_.data();
    }
}

void RunPresenter::setFailureHelp(std::string_view address) { failureHelp_ = fromGbk(address); }

void RunPresenter::setRunning(bool running) {
    if (!window_) {
        return;
    }
    for (const RunSwitched& control : kSwitched) {
        if (QWidget* widget = findNamed(window_, control)) {
            // Equality covers both directions: with running true the pause row (true) is enabled
            // and the start row (false) disabled; with running false it is the other way round.
            widget->setEnabled(running == control.enabledWhileRunning);
        }
    }
}

void RunPresenter::setPauseCaption(std::string_view caption) {
    if (!window_) {
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(findNamed(window_, kSwitched[1]))) {
        button->setText(fromGbk(caption));
    }
}

void RunPresenter::openSummary(const package::RunSummary& summary) {
    if (summary_) {
        // Closing deletes the old window through the event loop, not here, so summary_ is pointed
        // at the new one below without waiting for that.
        summary_->close();
    }
    auto* window = new SummaryWindow(summary, failureHelp_, window_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    summary_ = window;
    window->show();
    window->raise();
}

SummaryWindow* RunPresenter::summaryWindow() const { return summary_; }

}  // namespace quillet::gui
