#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/output_format.h"
#include "package/item_record.h"
#include "text/gbk_codec.h"

namespace quillet::testing {

// A description's value as a CSV reader gives it back: the record holds its quotes doubled.
inline std::string undoubledQuotes(std::string_view doubled) {
    std::string value;
    for (std::size_t i = 0; i < doubled.size(); ++i) {
        value.push_back(doubled[i]);
        if (doubled[i] == '"' && i + 1 < doubled.size() && doubled[i + 1] == '"') {
            ++i;
        }
    }
    return value;
}

// Every field a record of the layout must read back as, written out column by column from the
// layout tables (not from the code that writes them), in the core's text; the Unicode layout has
// the fields of the 5.x layout.
inline std::vector<std::string> expectedPackageFields(const package::ItemRecord& r, int format,
                                                      std::string_view mallItemPageHost) {
    const std::string desc = undoubledQuotes(r.desc);
    if (format == app::kFormat4) {
        return {r.title,          r.cid,         r.seller_cids, "0",
                r.location_state, r.location_city, "1",        r.price,
                "0",              r.num,         r.valid_thru,  r.freight_payer,
                r.post_fee,       r.ems_fee,     r.express_fee, "",
                "",               "0",           r.has_warranty, "1",
                "0",              "1",           r.list_time,   "",
                desc,             "",            r.props,       "",
                "",               "0",           "0",           r.modified,
                r.approve_status, "",            "0",           r.pictures,
                "",               r.skus,        r.input_pids,  r.input_str,
                r.outer_id,       r.property_alias + ";", "0",  r.itemId,
                r.itemId,
                "http://" + std::string(mallItemPageHost) + "/item.htm?id=" + r.itemId + "&"};
    }
    return {r.title,       r.cid,          r.seller_cids,    "1",
            r.location_state, r.location_city, "1",          r.price,
            "0",           r.num,          r.valid_thru,     r.freight_payer,
            r.post_fee,    r.ems_fee,      r.express_fee,    "0",
            r.has_warranty, "1",           "0",              r.list_time,
            desc,          r.props,        "0",              "0",
            r.modified,    r.approve_status, "",             "0",
            r.pictures,    "",             r.skus,           r.input_pids,
            r.input_str,   r.outer_id,     r.property_alias, "0",
            r.itemId,      "0",            "2",              "",
            "1",           "0",            "0",              r.food_security,
            r.features,    r.item_size,    r.item_weight,    undoubledQuotes(r.wireless_desc)};
}

// Columns (from 0) of the fields that runs fill with names and paths of their own.
struct PackageColumns {
    int pictures;
    int desc;
    int wireless;  // -1: the layout has none
    int numericId;
};

inline PackageColumns packageColumns(int format) {
    return format == app::kFormat4 ? PackageColumns{35, 24, -1, 44} : PackageColumns{28, 20, 47, 36};
}

// The fields as a package of the layout holds them: in the GBK layouts a character GBK lacks is a
// blank in the title, a numeric character reference in the two descriptions and "?" elsewhere.
inline std::vector<std::string> fieldsAsWritten(std::vector<std::string> fields, int format) {
    if (!app::isGbkFormat(format)) {
        return fields;
    }
    const PackageColumns columns = packageColumns(format);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int column = static_cast<int>(i);
        const text::GbkFallback fallback = column == 0 ? text::GbkFallback::Blank
                                           : column == columns.desc || column == columns.wireless
                                               ? text::GbkFallback::Reference
                                               : text::GbkFallback::Question;
        fields[i] = text::gbkFileText(fields[i], fallback);
    }
    return fields;
}

}  // namespace quillet::testing
