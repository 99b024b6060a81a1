#include "gui/run_presenter.h"

#include "gui/gbk_qstring.h"
#include "gui/summary_window.h"

namespace quillet::gui {

RunPresenter::RunPresenter(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

RunPresenter::~RunPresenter() {
    // A summary without a window to belong to would outlive everything else.
    if (summary_ && summary_->parent() == nullptr) {
        delete summary_.data();
    }
}

void RunPresenter::setFailureHelp(std::string_view address) { failureHelp_ = fromGbk(address); }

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
