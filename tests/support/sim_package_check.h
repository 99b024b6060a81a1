#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_format.h"
#include "sim/catalogue_types.h"
#include "support/csv_reader.h"
#include "support/package_fields.h"
#include "text/md5_hex.h"

namespace quillet::testing {

// The records of a package read strictly, after the header of its layout, each with exactly
// the layout's number of fields.
inline std::vector<std::vector<std::string>> packageRecords(std::string_view package, int format) {
    CsvText read = app::isGbkFormat(format) ? readCsv(package) : readUnicodeCsv(package);
    EXPECT_TRUE(read.ok()) << read.error;
    const std::size_t header = format == app::kFormat4 ? 1 : 3;
    const std::size_t fields = format == app::kFormat4 ? 46 : 48;
    std::vector<std::vector<std::string>> records;
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        EXPECT_EQ(read.records[i].size(), fields) << "line " << i + 1;
        if (i >= header) {
            records.push_back(read.records[i]);
        }
    }
    return records;
}

// The names of all files under `folder`, at any depth.
inline std::set<std::string> fileNamesUnder(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

// Checks a description as read back against its cleaned text: every address of a picture that
// was to be stored locally has become a reference (of whatever form) that ends in the stored
// file's name, which exists under the picture folder; every other byte is as expected.
inline void expectDescription(const std::string& actual, const std::string& expected,
                              const std::vector<const sim::DescPictureFacts*>& local,
                              const std::set<std::string>& files, const std::string& what) {
    std::size_t from = 0;
    std::size_t at = 0;
    for (;;) {
        const sim::DescPictureFacts* next = nullptr;
        std::size_t nextAt = std::string::npos;
        for (const sim::DescPictureFacts* picture : local) {
            std::size_t found = expected.find("http://" + picture->matchedAddress, from);
            if (found < nextAt) {
                next = picture;
                nextAt = found;
            }
        }
        std::string literal = expected.substr(from, nextAt == std::string::npos ? std::string::npos : nextAt - from);
        ASSERT_EQ(actual.compare(at, literal.size(), literal), 0)
            << what << ": differs after byte " << at << "\nactual:   " << actual << "\nexpected: " << expected;
        at += literal.size();
        if (next == nullptr) {
            break;
        }
        const std::string file = text::md5Hex(next->matchedAddress, true) + "." + next->picture.type;
        std::size_t end = actual.find(file, at);
        ASSERT_NE(end, std::string::npos) << what << ": no reference to " << file << "\n" << actual.substr(at, 300);
        std::string reference = actual.substr(at, end + file.size() - at);
        EXPECT_GT(reference.size(), file.size()) << what;
        EXPECT_EQ(reference.find_first_of("<>\r\n"), std::string::npos) << what << ": " << reference;
        EXPECT_TRUE(files.count(file)) << what << ": " << file << " was not stored";
        at = end + file.size();
        from = nextAt + 7 + next->matchedAddress.size();
    }
    EXPECT_EQ(at, actual.size()) << what << ": more text than expected";
}

// Checks every field of the record of `item` against the simulator's facts. `descPictureMode`
// is the run's: 0 none, 1 all, 2 only those on the marketplace's own picture host.
inline void expectItemRecord(const std::vector<std::string>& fields, const sim::ItemFacts& item,
                             int format, std::string_view mallItemPageHost,
                             const std::filesystem::path& pictureFolder, int descPictureMode) {
    const package::ItemRecord expected = item.expectedRecord(format);
    const std::vector<std::string> want =
        fieldsAsWritten(expectedPackageFields(expected, format, mallItemPageHost), format);
    ASSERT_EQ(fields.size(), want.size()) << item.id;
    const PackageColumns columns = packageColumns(format);
    for (std::size_t i = 0; i < want.size(); ++i) {
        int column = static_cast<int>(i);
        if (column != columns.pictures && column != columns.desc && column != columns.wireless) {
            EXPECT_EQ(fields[i], want[i]) << item.id << " column " << i + 1;
        }
    }

    // One reference per main picture, then one per property picture, each a stored file of the
    // picture's size.
    std::string refs = fields[static_cast<std::size_t>(columns.pictures)];
    std::size_t at = 0;
    auto nextPicture = [&](const std::string& tail, std::size_t size) {
        ASSERT_GE(refs.size(), at + 32 + tail.size()) << item.id << ": " << refs;
        std::string name = refs.substr(at, 32);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << item.id << ": " << refs;
        EXPECT_EQ(refs.substr(at + 32, tail.size()), tail) << item.id;
        std::error_code error;
        EXPECT_EQ(std::filesystem::file_size(pictureFolder / (name + ".tbi"), error), size) << item.id;
        at += 32 + tail.size();
    };
    for (std::size_t i = 0; i < item.mainPictures.size(); ++i) {
        nextPicture((format == app::kFormat4 ? ":0:" : ":1:") + std::to_string(i) + ":|;", item.mainPictures[i].size);
    }
    for (const sim::PropertyPictureFacts& property : item.propertyPictures) {
        nextPicture((format == app::kFormat4 ? ":1:0:" : ":2:0:") + property.properties + "|;", property.picture.size);
    }
    EXPECT_EQ(at, refs.size()) << item.id << ": " << refs;

    std::vector<const sim::DescPictureFacts*> local[2];
    for (const sim::DescPictureFacts& picture : item.descPictures) {
        if (descPictureMode == 1 || (descPictureMode == 2 && picture.picture.marketplaceHost)) {
            local[picture.form == sim::DescPictureForm::Wireless ? 1 : 0].push_back(&picture);
        }
    }
    const std::set<std::string> files = fileNamesUnder(pictureFolder);
    expectDescription(fields[static_cast<std::size_t>(columns.desc)], want[static_cast<std::size_t>(columns.desc)],
                      local[0], files, item.id + " description");
    if (columns.wireless >= 0) {
        expectDescription(fields[static_cast<std::size_t>(columns.wireless)],
                          want[static_cast<std::size_t>(columns.wireless)], local[1], files,
                          item.id + " wireless description");
    }
}

}  // namespace quillet::testing
