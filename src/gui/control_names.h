#pragma once

#include <QString>

// The name of every control of the windows, as the window design gives it; each control carries
// its name as `objectName`, and the tests and the screen tour find it by that name. The forms
// (`.ui` files) hold the same names for their own controls. Names are unique within a window.
namespace quillet::gui::names {

// The main window.
// The strip that holds the navigation bar.
inline const QString kNavigationHost = QStringLiteral("透明标签3");
// The navigation bar's buttons, numbered 1 to 7 (`numbered`).
inline const QString kNavigationButton = QStringLiteral("导航按钮");
// The rule under the navigation bar.
inline const QString kTopRule = QStringLiteral("画板3");
// The banner strip of the page or mode.
inline const QString kBanner = QStringLiteral("画板8");
// The hint text inside the banner.
inline const QString kBannerHint = QStringLiteral("透明标签14");
// The page control without tab headers.
inline const QString kPages = QStringLiteral("高级选择夹1");
// Page "开始" (`开始` is the start button).
inline const QString kStartPage = QStringLiteral("开始页面");
// Page "采集"
inline const QString kCapturePage = QStringLiteral("采集");
// Page "配置"
inline const QString kSettingsPage = QStringLiteral("配置");
// Page "帮助"
inline const QString kHelpPage = QStringLiteral("帮助");
// The status bar, always empty.
inline const QString kStatusBar = QStringLiteral("状态条1");
// The colour sliders for hue, saturation and brightness, numbered 1 to 3.
inline const QString kColourSlider = QStringLiteral("滑块条");

// The start page "开始".
// The read-only introduction text.
inline const QString kStartText = QStringLiteral("编辑框7");
// The configured start page.
inline const QString kStartPageBox = QStringLiteral("超文本浏览框1");
// The rule above the contact line.
inline const QString kStartRule = QStringLiteral("外形框1");
// The configured contact line.
inline const QString kContactLine = QStringLiteral("编辑框8");
// The animated picture with its link.
inline const QString kAnimation = QStringLiteral("动画框1");

// The help page "帮助".
// The toolbar strip without actions.
inline const QString kHelpToolbar = QStringLiteral("工具条3");
// The configured help page.
inline const QString kHelpPageBox = QStringLiteral("超文本浏览框2");

// The capture page "采集".
// The frame of the address label.
inline const QString kAddressFrame = QStringLiteral("图片框2");
// "宝贝地址：" and the other modes' labels.
inline const QString kAddressLabel = QStringLiteral("透明标签1");
// The address box with the mode's prompt.
inline const QString kAddressBox = QStringLiteral("编辑框1");
// "添加到列表": harvest the address.
inline const QString kAddToList = QStringLiteral("添加到列表");
// The frame of the save-path label.
inline const QString kPackagePathFrame = QStringLiteral("画板1");
// "保存路径："
inline const QString kPackagePathLabel = QStringLiteral("保存路径标签");
// The read-only save path.
inline const QString kPackagePathBox = QStringLiteral("编辑框3");
// "更改": choose the save path.
inline const QString kChangePath = QStringLiteral("添加到列表2");
// The list with its buttons.
inline const QString kListArea = QStringLiteral("图片框1");
// The item list view.
inline const QString kItemList = QStringLiteral("超级列表框1");
// "宝贝数："
inline const QString kItemCountCaption = QStringLiteral("透明标签2");
// The number of listed items.
inline const QString kItemCount = QStringLiteral("透明标签4");
// "删除": delete the selected rows.
inline const QString kDeleteRows = QStringLiteral("按钮6");
// "清空": empty the list.
inline const QString kClearList = QStringLiteral("按钮7");
// "导入列表": read a list file.
inline const QString kImportList = QStringLiteral("添加到列表1");
// "导出列表": write a list file.
inline const QString kExportList = QStringLiteral("按钮8");
// The list view's pop-up menu.
inline const QString kListMenu = QStringLiteral("列表菜单");
// "生成数据包": start a run.
inline const QString kStartRun = QStringLiteral("开始");
// "暂停" / "继续": pause or resume the run.
inline const QString kPauseRun = QStringLiteral("暂停按钮");
// "停止": stop the run.
inline const QString kStopRun = QStringLiteral("停止按钮");
// The hidden button that opens the summary.
inline const QString kSummaryTrigger = QStringLiteral("pms");
// The tab control of the operation log.
inline const QString kLogTabs = QStringLiteral("选择夹1");
// Its only tab "操作记录"
inline const QString kLogTab = QStringLiteral("操作记录");
// The operation log box.
inline const QString kLogBox = QStringLiteral("编辑框2");
// Between the list and the log: the log can be made tall.
inline const QString kListLogSplitter = QStringLiteral("列表记录分隔条");
// The progress strip of a run or crawl.
inline const QString kRunProgress = QStringLiteral("运行进度");
// Its bar.
inline const QString kRunProgressBar = QStringLiteral("运行进度条");
// Its line of figures.
inline const QString kRunProgressText = QStringLiteral("运行进度文字");

// The settings page "配置" (settings_page_view.ui).
// The settings' tab control.
inline const QString kSettingsTabs = QStringLiteral("选择夹2");
// "宝贝图片选项"
inline const QString kPictureSection = QStringLiteral("透明标签7");
// "下载描述图片"
inline const QString kDescPictures = QStringLiteral("选择框6");
// "只下载淘宝空间图片"
inline const QString kOwnSpacePictures = QStringLiteral("选择框7");
// The note under "只下载淘宝空间图片"
inline const QString kDescPicturesNote = QStringLiteral("标签3");
// "描述图片下载失败处理方式："
inline const QString kFailurePolicyLabel = QStringLiteral("透明标签16");
// The picture-failure policy.
inline const QString kFailurePolicy = QStringLiteral("组合框1");
// "（建议选择带删除的选项）"
inline const QString kFailurePolicyNote = QStringLiteral("标签6");
// "宝贝信息选项"
inline const QString kInfoSection = QStringLiteral("透明标签8");
// "宝贝价格："
inline const QString kPriceLabel = QStringLiteral("透明标签11");
// "价格调整"
inline const QString kPriceAdjust = QStringLiteral("选择框1");
// The price percentage.
inline const QString kPricePercent = QStringLiteral("编辑框4");
// "％ 保留小数位"
inline const QString kPriceDecimalsLabel = QStringLiteral("透明标签6");
// The price's decimal places.
inline const QString kPriceDecimals = QStringLiteral("编辑框6");
// "宝贝库存："
inline const QString kStockLabel = QStringLiteral("透明标签12");
// "库存统一为"
inline const QString kStockOverride = QStringLiteral("选择框2");
// The stock every item gets.
inline const QString kStockValue = QStringLiteral("编辑框5");
// "替换设置"
inline const QString kReplacementSection = QStringLiteral("透明标签10");
// "替换一："
inline const QString kReplaceLabel1 = QStringLiteral("标签4");
// The first text to replace.
inline const QString kReplaceFrom1 = QStringLiteral("价格1");
// "-->" of the first pair.
inline const QString kReplaceArrow1 = QStringLiteral("标签5");
// Its replacement.
inline const QString kReplaceTo1 = QStringLiteral("价格11");
// "替换二："
inline const QString kReplaceLabel2 = QStringLiteral("标签10");
// The second text to replace.
inline const QString kReplaceFrom2 = QStringLiteral("价格2");
// "-->" of the second pair.
inline const QString kReplaceArrow2 = QStringLiteral("标签1");
// Its replacement.
inline const QString kReplaceTo2 = QStringLiteral("价格22");
// "替换三："
inline const QString kReplaceLabel3 = QStringLiteral("标签9");
// The third text to replace.
inline const QString kReplaceFrom3 = QStringLiteral("价格3");
// "-->" of the third pair.
inline const QString kReplaceArrow3 = QStringLiteral("标签2");
// Its replacement.
inline const QString kReplaceTo3 = QStringLiteral("价格33");
// The frame of the replacement note.
inline const QString kReplacementNoteBox = QStringLiteral("分组框1");
// "说明： 替换只是简单的替换……"
inline const QString kReplacementNote = QStringLiteral("透明标签13");
// "生成选项"
inline const QString kOutputSection = QStringLiteral("透明标签9");
// "生成淘宝助理4.X数据"
inline const QString kFormat4 = QStringLiteral("单选框1");
// "生成淘宝助理5.X数据"
inline const QString kFormat5 = QStringLiteral("单选框2");
// "生成淘宝助理5.X数据（Unicode）": the 5.x layout in UTF-16 with tabs.
inline const QString kFormat5Unicode = QStringLiteral("单选框3");
// "保存配置"
inline const QString kSaveSettings = QStringLiteral("按钮4");

// The summary window "复制完成！" (summary_window.ui).
// "复制已经完成："
inline const QString kSummaryHeading = QStringLiteral("透明标签1");
// "下载总数： N"
inline const QString kSummaryTotal = QStringLiteral("透明标签4");
// "成功下载： N"
inline const QString kSummarySuccess = QStringLiteral("透明标签2");
// "下载失败： N"
inline const QString kSummaryFailure = QStringLiteral("透明标签3");
// "缺少图片： N", shown when some lack.
inline const QString kSummaryLacking = QStringLiteral("透明标签5");
// "续传宝贝： N", shown after a resume.
inline const QString kSummaryResumed = QStringLiteral("透明标签6");
// "点击查看为什么会失败！", shown when items failed and a help address is configured.
inline const QString kSummaryWhy = QStringLiteral("按钮1");
// "数据包：" + the package's path.
inline const QString kSummaryPackage = QStringLiteral("数据包路径");
// "打开所在文件夹": opens the package's folder.
inline const QString kSummaryOpenFolder = QStringLiteral("打开所在文件夹");
// "失败或缺少图片的宝贝：", over the list of them.
inline const QString kSummaryProblemsCaption = QStringLiteral("失败宝贝说明");
// The items that failed or lack pictures: name, ID, reason.
inline const QString kSummaryProblems = QStringLiteral("失败宝贝列表");
// "复制": copies that list to the clipboard.
inline const QString kSummaryCopy = QStringLiteral("复制失败宝贝");

// The exit window "退出程序？".
// The icon picture button without action.
inline const QString kExitIcon = QStringLiteral("图形按钮1");
// "确 定": end the program.
inline const QString kExitConfirm = QStringLiteral("确 定");
// "取 消": keep it running.
inline const QString kExitCancel = QStringLiteral("取 消");

// The notification-area icon's menu.
// The menu "系统菜单"
inline const QString kTrayMenu = QStringLiteral("系统菜单");
// Its entry "退出程序"
inline const QString kTrayExit = QStringLiteral("退出程序");

// The splash window.
// The start-up step's text.
inline const QString kSplashStatus = QStringLiteral("启动状态");
// The start-up's progress bar.
inline const QString kSplashProgress = QStringLiteral("启动进度");

// A numbered control: `kNavigationButton` and `kColourSlider` with their number.
inline QString numbered(const QString& name, int number) { return name + QString::number(number); }

}  // namespace quillet::gui::names
