#include "itemlist/list_commands.h"

#include "app/operation_log.h"
#include "itemlist/duplicate_ids.h"
#include "itemlist/list_file.h"
#include "text/gbk_codec.h"

namespace quillet::itemlist {

app::FileDialog listFileDialog(bool save) {
    return app::FileDialog{save, text::gbk("宝贝列表文件(*.txt)|*.txt"), ".txt"};
}

void exportList(const ItemList& list, app::UserInterface& ui) {
    if (list.itemCount() == 0) {
        return;
    }
    std::optional<std::filesystem::path> path = ui.chooseFile(listFileDialog(true));
    if (!path) {
        return;
    }
    // Rows may have come or gone while the dialog was open; the file gets the list of now.
    base::Status written = writeListFile(*path, list.rows());
    if (!written.ok()) {
        ui.showMessage(text::gbk("信息："), text::gbk("宝贝列表导出失败！\r\n") + written.reason());
        return;
    }
    ui.showMessage(text::gbk("信息："), text::gbk("宝贝列表已经成功导出！"));
}

void importList(ItemList& list, app::UserInterface& ui, app::OperationLog& log) {
    const std::string title = text::gbk("温馨提示：");
    std::optional<std::filesystem::path> path = ui.chooseFile(listFileDialog(false));
    if (!path) {
        return;
    }
    ListFileRead read = readListFile(*path);
    if (!read.status.ok()) {
        ui.showMessage(title, text::gbk("宝贝列表导入失败！\r\n") + read.status.reason());
        return;
    }
    if (read.rows.empty()) {
        ui.showMessage(title, text::gbk("文件中没有可以导入的宝贝，宝贝列表没有改变！"));
        return;
    }
    // Used for the question only. With 0 rows the condition below stops at its first half and
    // nothing is asked.
    const int listed = list.itemCount();
    if (listed > 0 &&
        ui.showMessage(text::gbk("提示"),
                       text::gbk("导入的列表将替换当前列表中的 ") + std::to_string(listed) +
                           text::gbk(" 个宝贝，是否继续？"),
                       app::MessageButtons::YesNo, app::MessageIcon::Question) != app::MessageAnswer::Yes) {
        return;
    }
    // Counted before the move below, after which the contents of read.rows can no longer be relied
    // on.
    const int repeated = countRepeatedIds(read.rows);
    list.replaceRows(std::move(read.rows));
    if (repeated > 0) {
        // Logged after the replacement, so a declined import leaves no line in the log.
        log.appendLog(text::gbk("  导入的列表中有 ") + std::to_string(repeated) +
                      text::gbk(" 个宝贝的ID与前面的宝贝重复，生成数据包时每个宝贝只下载一次！\r\n"));
    }
    ui.showMessage(title, text::gbk("已经成功导入宝贝列表！"));
}

void clearList(ItemList& list, app::UserInterface& ui, bool crawling) {
    const int listed = list.itemCount();
    if (listed == 0) {
        return;
    }
    std::string question = text::gbk("确定要清空列表中的 ") + std::to_string(listed) + text::gbk(" 个宝贝吗？");
    if (crawling) {
        question += text::gbk("\r\n店铺采集仍在进行，清空后采集到的宝贝还会继续加入列表。");
    }
    if (ui.showMessage(text::gbk("提示"), question, app::MessageButtons::YesNo, app::MessageIcon::Question) ==
        app::MessageAnswer::Yes) {
        // Clears what is listed at this moment, including rows added while the question was open,
        // so more may go than the number shown.
        list.clear();
    }
}

}  // namespace quillet::itemlist
