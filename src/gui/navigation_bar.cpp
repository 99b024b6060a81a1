#include "gui/navigation_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

#include "gui/bundled_assets.h"
#include "gui/control_names.h"

namespace quillet::gui {
namespace {

struct ButtonLook {
    const char* icon;
    QString caption;
};

}  // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
    registerBundledAssets();
    setObjectName(names::kNavigationHost);
    // Lets the style sheet give the bar its own background.
    setAttribute(Qt::WA_StyledBackground);
    const ButtonLook looks[kButtons] = {
        {":/icons/start.svg", QStringLiteral("开始页面")},
        {":/icons/single.svg", QStringLiteral("单个采集")},
        {":/icons/list.svg", QStringLiteral("列表采集")},
        {":/icons/shop.svg", QStringLiteral("店铺采集")},
        {":/icons/settings.svg", QStringLiteral("下载配置")},
        {":/icons/help.svg", QStringLiteral("使用帮助")},
        {":/icons/exit.svg", QStringLiteral("退出系统")},
    };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    for (int i = 0; i < kButtons; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(names::numbered(names::kNavigationButton, i + 1));
        button->setIcon(QIcon(QString::fromLatin1(looks[i].icon)));
        button->setIconSize(QSize(36, 36));
        button->setText(looks[i].caption);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        const int number = i + 1;
        connect(button, &QToolButton::clicked, this, [this, number] { emit buttonPressed(number); });
        layout->addWidget(button);
        buttons_[i] = button;
    }
    layout->addStretch(1);
}

// Numbers start at 1; 0 or 8 gives null instead of reaching outside the array.
QToolButton* NavigationBar::button(int number) const {
    return number >= 1 && number <= kButtons ? buttons_[number - 1] : nullptr;
}

}  // namespace quillet::gui
