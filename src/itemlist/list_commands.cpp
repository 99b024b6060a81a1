#include "itemlist/list_commands.h"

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
    net::Status written = writeListFile(*path, list.rows());
    if (!written.ok()) {
        ui.showMessage(text::gbk("信息："), text::gbk("宝贝列表导出失败！\r\n") + written.reason());
        return;
    }
    ui.showMessage(text::gbk("信息："), text::gbk("宝贝列表已经成功导出！"));
}

void importList(ItemList& list, app::UserInterface& ui) {
    std::optional<std::filesystem::path> path = ui.chooseFile(listFileDialog(false));
    if (!path) {
        return;
    }
    ListFileRead read = readListFile(*path);
    if (!read.status.ok()) {
        ui.showMessage(text::gbk("温馨提示："), text::gbk("宝贝列表导入失败！\r\n") + read.status.reason());
        return;
    }
    list.replaceRows(std::move(read.rows));
    ui.showMessage(text::gbk("温馨提示："), text::gbk("已经成功导入宝贝列表！"));
}

}  // namespace quillet::itemlist
