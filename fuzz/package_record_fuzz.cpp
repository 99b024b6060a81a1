// Any record's values, written in the three layouts and read back by a strict CSV reader, give
// one record of the layout's field count holding the same values: in the GBK layouts with every
// character GBK lacks given way, in the Unicode layout with every character the text holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_format.h"
#include "package/listing_csv.h"
#include "support/csv_reader.h"
#include "support/package_fields.h"
#include "text/gbk_codec.h"

namespace {

using quillet::package::ItemRecord;

// Names the broken expectation's line before the fuzzer reports the input.
void require(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "expectation of line %d failed\n", line);
        std::abort();
    }
}

// The record's fields from the input, cut at 0xFF bytes.
ItemRecord recordOf(std::string_view data) {
    ItemRecord r;
    // The table's order decides which piece of the input lands in which field: the first goes to
    // itemId, the thirtieth to pictures. Reordering it gives stored inputs another meaning.
    std::string* fields[] = {&r.itemId,      &r.title,         &r.cid,          &r.seller_cids, &r.location_state,
                             &r.location_city, &r.price,       &r.num,          &r.features,    &r.item_size,
                             &r.item_weight, &r.food_security, &r.valid_thru,   &r.freight_payer, &r.ems_fee,
                             &r.express_fee, &r.post_fee,      &r.list_time,    &r.props,       &r.modified,
                             &r.approve_status, &r.has_warranty, &r.skus,       &r.input_pids,  &r.input_str,
                             &r.outer_id,    &r.property_alias, &r.desc,        &r.wireless_desc, &r.pictures};
    std::size_t at = 0;
    for (std::string* field : fields) {
        if (at > data.size()) {
            break;
        }
        std::size_t cut = data.find('\xFF', at);
        *field = std::string(data.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
        // One past the end marks the input as used up, which the check above turns into a stop
        // before substr could throw. An input ending in 0xFF leaves the position at exactly size,
        // so one more, empty, piece is still taken.
        at = cut == std::string_view::npos ? data.size() + 1 : cut + 1;
    }
    return r;
}

// What the Unicode layout keeps of a field: every character; bytes that are no character read
// back as "?".
std::string keptCharacters(const std::string& field) {
    return quillet::text::utf8ToGbk(quillet::text::gbkToUtf8(field));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    const ItemRecord record = recordOf(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string host = "mall.example";
    for (int format : {app::kFormat4, app::kFormat5, app::kFormat5Unicode}) {
        const bool gbk = app::isGbkFormat(format);
        const std::string line = package::formatRecord(record, format, host);
        std::vector<std::string> expected =
            testing::expectedPackageFields(record, format == app::kFormat4 ? 4 : 5, host);
        if (gbk) {
            require(text::holdsOnlyGbk(line), __LINE__);
            expected = testing::fieldsAsWritten(expected, format);
        } else {
            for (std::string& field : expected) {
                field = keptCharacters(field);
            }
        }
        const std::string file = package::composePackage(line + line, format);
        testing::CsvText package = gbk ? testing::readCsv(file) : testing::readUnicodeCsv(file);
        const std::size_t header = format == app::kFormat4 ? 1 : 3;
        require(package.ok() && package.records.size() == header + 2, __LINE__);
        for (const auto& fields : package.records) {
            require(fields.size() == (format == app::kFormat4 ? 46u : 48u), __LINE__);
        }
        require(package.records[header] == expected && package.records[header + 1] == expected, __LINE__);
        if (gbk) {
            testing::CsvText alone = testing::readCsv(line);
            require(alone.ok() && alone.records.size() == 1 && alone.records[0] == expected, __LINE__);
        }
    }
    return 0;
}
