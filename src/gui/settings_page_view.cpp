#include "gui/settings_page_view.h"

#include <QSignalBlocker>

#include <array>
#include <utility>

#include "app/settings.h"
#include "gui/gbk_qstring.h"
#include "ui_settings_page_view.h"

namespace quillet::gui {
namespace {

struct ReplacementBoxes {
    QLineEdit* find;
    QLineEdit* replace;
};

// The boxes of the three pairs, in the order of the settings' replacements.
std::array<ReplacementBoxes, 3> replacementBoxes(const Ui::SettingsPageView& f) {
    // Index i here is index i of page.replacements; showPage and connectEdits both rely on it.
    return {{{f.价格1, f.价格11}, {f.价格2, f.价格22}, {f.价格3, f.价格33}}};
}

}  // namespace

SettingsPageView::SettingsPageView(app::Settings& settings, app::UserInterface& ui, QWidget* parent)
    : QWidget(parent), settings_(settings), ui_(ui), form_(std::make_unique<Ui::SettingsPageView>()) {
    form_->setupUi(this);
    form_->组合框1->setEditable(false);
    // Needs the widgets that setupUi made. The first showPage may come after it because its
    // blockers keep the handlers quiet.
    connectEdits();
    connect(form_->按钮4, &QPushButton::clicked, this, &SettingsPageView::save);
    showPage();
}

// Defined here because unique_ptr needs the complete form type to delete it, and the header only
// declares that type.
SettingsPageView::~SettingsPageView() = default;

void SettingsPageView::showPage() {
    const app::SettingsPageState page = settings_.page();
    Ui::SettingsPageView& f = *form_;
    const QSignalBlocker blockers[] = {
        QSignalBlocker(f.选择框6), QSignalBlocker(f.选择框7), QSignalBlocker(f.组合框1), QSignalBlocker(f.选择框1),
        QSignalBlocker(f.编辑框4), QSignalBlocker(f.编辑框6), QSignalBlocker(f.选择框2), QSignalBlocker(f.编辑框5),
        QSignalBlocker(f.价格1),   QSignalBlocker(f.价格11),  QSignalBlocker(f.价格2),   QSignalBlocker(f.价格22),
        QSignalBlocker(f.价格3),   QSignalBlocker(f.价格33),  QSignalBlocker(f.单选框1), QSignalBlocker(f.单选框2),
        QSignalBlocker(f.单选框3)};
    f.选择框6->setChecked(page.downloadDescPictures);
    f.选择框7->setChecked(page.taobaoOnly);
    f.选择框7->setEnabled(page.taobaoOnlyEnabled);
    f.组合框1->setCurrentIndex(page.failurePolicyEntry);
    f.选择框1->setChecked(page.priceAdjustEnabled);
    f.编辑框4->setText(fromGbk(page.pricePercent));
    f.编辑框6->setText(fromGbk(page.priceDecimals));
    f.选择框2->setChecked(page.stockOverrideEnabled);
    f.编辑框5->setText(fromGbk(page.stockValue));
    const std::array<ReplacementBoxes, 3> boxes = replacementBoxes(f);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i].find->setText(fromGbk(page.replacements[i].findText));
        boxes[i].replace->setText(fromGbk(page.replacements[i].replaceText));
    }
    // Before the first load neither format is chosen, which exclusive buttons cannot show.
    const std::array<std::pair<QRadioButton*, bool>, 3> formats{
        {{f.单选框1, page.format4Selected}, {f.单选框2, page.format5Selected}, {f.单选框3, page.format5UnicodeSelected}}};
    for (const auto& [button, checked] : formats) {
        button->setAutoExclusive(false);
        button->setChecked(checked);
    }
    for (const auto& [button, checked] : formats) {
        button->setAutoExclusive(true);
    }
}

void SettingsPageView::connectEdits() {
    Ui::SettingsPageView& f = *form_;
    auto onCheck = [this](QCheckBox* box, bool app::SettingsPageState::*field) {
        connect(box, &QCheckBox::toggled, this,
                [this, field](bool checked) { settings_.editPage([&](app::SettingsPageState& p) { p.*field = checked; }); });
    };
    onCheck(f.选择框6, &app::SettingsPageState::downloadDescPictures);
    onCheck(f.选择框7, &app::SettingsPageState::taobaoOnly);
    onCheck(f.选择框1, &app::SettingsPageState::priceAdjustEnabled);
    onCheck(f.选择框2, &app::SettingsPageState::stockOverrideEnabled);

    auto onText = [this](QLineEdit* box, auto field) {
        connect(box, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            const std::string gbk = toGbk(text);
            settings_.editPage([&](app::SettingsPageState& p) { field(p) = gbk; });
        });
    };
    onText(f.编辑框4, [](app::SettingsPageState& p) -> std::string& { return p.pricePercent; });
    onText(f.编辑框6, [](app::SettingsPageState& p) -> std::string& { return p.priceDecimals; });
    onText(f.编辑框5, [](app::SettingsPageState& p) -> std::string& { return p.stockValue; });
    const std::array<ReplacementBoxes, 3> boxes = replacementBoxes(f);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        onText(boxes[i].find, [i](app::SettingsPageState& p) -> std::string& { return p.replacements[i].findText; });
        onText(boxes[i].replace,
               [i](app::SettingsPageState& p) -> std::string& { return p.replacements[i].replaceText; });
    }

    connect(f.组合框1, &QComboBox::currentIndexChanged, this,
            [this](int entry) { settings_.editPage([&](app::SettingsPageState& p) { p.failurePolicyEntry = entry; }); });
    auto onFormat = [this] {
        const bool format4 = form_->单选框1->isChecked();
        const bool format5 = form_->单选框2->isChecked();
        const bool format5Unicode = form_->单选框3->isChecked();
        settings_.editPage([&](app::SettingsPageState& p) {
            p.format4Selected = format4;
            p.format5Selected = format5;
            p.format5UnicodeSelected = format5Unicode;
        });
    };
    connect(f.单选框1, &QRadioButton::toggled, this, onFormat);
    connect(f.单选框2, &QRadioButton::toggled, this, onFormat);
    connect(f.单选框3, &QRadioButton::toggled, this, onFormat);
}

void SettingsPageView::save() {
    settings_.saveSettings(ui_);
    // Shows whatever the core's page holds after the attempt, whether or not the save changed it.
    showPage();
}

}  // namespace quillet::gui
