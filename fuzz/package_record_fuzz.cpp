// Any record's values, written in both layouts and read back by a strict CSV reader, give one
// record of the layout's field count holding the same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "package/listing_csv.h"
#include "support/csv_reader.h"
#include "support/package_fields.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ItemRecord record = recordOf(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string host = "mall.example";
    for (int format : {4, 5}) {
        const std::string line = quillet::package::formatRecord(record, format, host);
        quillet::testing::CsvText read = quillet::testing::readCsv(line);
        // The count is checked first because the next line indexes record 0.
        require(read.ok() && read.records.size() == 1, __LINE__);
        require(read.records[0] == quillet::testing::expectedPackageFields(record, format, host), __LINE__);

        // The same line twice must stay two records: with the header's one record in format 4 or
        // three in format 5, the package reads as 3 or 5. A line break or quote escaping from a
        // value would change that count.
        quillet::testing::CsvText package = quillet::testing::readCsv(quillet::package::composePackage(line + line, format));
        const std::size_t header = format == 4 ? 1 : 3;
        require(package.ok() && package.records.size() == header + 2, __LINE__);
        for (const auto& fields : package.records) {
            // The header records are held to the layout's field count too, not just the two items.
            require(fields.size() == (format == 4 ? 46u : 48u), __LINE__);
        }
    }
    return 0;
}
