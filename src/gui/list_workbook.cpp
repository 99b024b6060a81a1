#include "gui/list_workbook.h"

#include <xlsxwriter.h>

#include <cstdint>
#include <string>

#include "text/gbk_codec.h"

namespace quillet::gui {
namespace {

// The built-in number format "@": text.
constexpr std::uint8_t kTextFormat = 49;

// A sheet cell holds at most this many characters; bytes are never fewer.
constexpr std::size_t kCellLimit = 32767;

// The UTF-8 text of a GBK field, cut on a character boundary to what a cell holds.
std::string cellText(const std::string& gbkText) {
    std::string utf8 = text::gbkToUtf8(gbkText);
    if (utf8.size() > kCellLimit) {
        std::size_t end = kCellLimit;
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
            --end;
        }
        utf8.resize(end);
    }
    return utf8;
}

base::Status failure(lxw_error error) {
    return base::Status::failure(text::utf8ToGbk(std::string("表格文件写入失败：") + lxw_strerror(error)));
}

}  // namespace

base::Status writeListWorkbook(const std::filesystem::path& file, const std::vector<itemlist::ItemEntry>& rows) {
    lxw_workbook* workbook = workbook_new(file.c_str());
    if (workbook == nullptr) {
        return base::Status::failure(text::utf8ToGbk("表格文件无法创建"));
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* textFormat = workbook_add_format(workbook);
    format_set_num_format_index(textFormat, kTextFormat);
    worksheet_set_column(sheet, 0, 0, 60, textFormat);
    worksheet_set_column(sheet, 1, 1, 12, textFormat);
    worksheet_set_column(sheet, 2, 2, 50, textFormat);

    lxw_error error = LXW_NO_ERROR;
    auto write = [&](lxw_row_t row, lxw_col_t column, const std::string& utf8) {
        if (error == LXW_NO_ERROR) {
            error = worksheet_write_string(sheet, row, column, utf8.c_str(), textFormat);
        }
    };
    write(0, 0, "宝贝名称");
    write(0, 1, "宝贝价格");
    write(0, 2, "宝贝地址");
    lxw_row_t row = 1;
    for (const itemlist::ItemEntry& entry : rows) {
        if (row >= LXW_ROW_MAX) {
            break;
        }
        write(row, 0, cellText(entry.itemName));
        write(row, 1, cellText(entry.itemPrice));
        write(row, 2, cellText(entry.itemAddress));
        ++row;
    }
    // Closing frees the workbook whatever happened before; it also writes the file.
    const lxw_error closed = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        return failure(error);
    }
    if (closed != LXW_NO_ERROR) {
        return failure(closed);
    }
    return base::Status::success();
}

}  // namespace quillet::gui
