#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/file_bytes.h"
#include "package/item_mapping.h"
#include "package/listing_csv.h"
#include "package/picture_steps.h"
#include "parsing/regex_matcher.h"
#include "parsing/xml_document.h"
#include "sim/item_answer.h"
#include "support/csv_reader.h"
#include "support/simulator_home.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::package {
namespace {

using quillet::testing::SimulatorHome;
using quillet::testing::TempDir;

// What the picture steps of one item leave behind: the log, the package record (the random
// main picture names replaced by their place), the files and the picture requests in the order
// the simulator saw them.
struct ItemOutcome {
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> record;  // read back strictly
    std::map<std::string, std::string> files;      // name (main pictures by place) -> bytes
    std::vector<std::string> requests;
    int missing = 0;
    int stored = 0;
    bool finished = false;
    int faults = 0;  // requests the simulator answered with a fault
    int resets = 0;
    int stalls = 0;
};

// The item's main and property picture names are stamps of the moment: each becomes "#N", N its
// place in the references.
std::string placeNames(std::string text, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        text = text::replaceAll(text, names[i], "#" + std::to_string(i + 1));
    }
    return text;
}

// Into `folder`, emptied first: the references hold its path.
ItemOutcome copyPictures(SimulatorHome& home, const sim::ItemFacts& item, int atOnce, int mode, int policy,
                         int itemNumber, const TempDir& folder) {
    ItemOutcome outcome;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::filesystem::remove_all(entry.path());
    }
    parsing::XmlDocument answer;
    EXPECT_TRUE(answer.load(sim::itemAnswer(item)));
    ItemRecord record;
    MappingSettings mapping;
    mapBasicFields(answer, item.id, record, mapping);
    mapDescriptions(answer, record, mapping);

    PictureJob job;
    job.worker = 3;
    job.item = itemNumber;
    job.total = static_cast<int>(home.catalogue().items().size());
    job.pictureFolder = folder.path();
    job.descPictureMode = mode;
    job.failurePolicy = policy;
    job.pageTimeoutSeconds = home.endpoints().pageTimeoutSeconds;
    job.serviceTimeoutSeconds = home.endpoints().serviceTimeoutSeconds;
    job.picturesAtOnce = atOnce;
    job.log = [&outcome](std::string_view line) { outcome.lines.push_back(text::gbkToUtf8(line)); };
    job.pictureMissing = [&outcome](const std::string&) { ++outcome.missing; };
    job.pictureStored = [&outcome](const std::filesystem::path&, std::uint64_t) { ++outcome.stored; };
    home.simulator().clearRequests();
    home.simulator().forgetAttempts();
    parsing::RegexMatcher matcher;
    outcome.finished = downloadItemPictures(job, answer, record, matcher);
    for (const sim::RequestRecord& request : home.simulator().requests()) {
        outcome.requests.push_back(request.host + request.target);
        outcome.faults += request.fault != sim::Fault::None ? 1 : 0;
        outcome.resets += request.fault == sim::Fault::Reset ? 1 : 0;
        outcome.stalls += request.fault == sim::Fault::Stall ? 1 : 0;
    }

    std::vector<std::string> names;
    for (std::size_t at = 0; at + 32 <= record.pictures.size(); at = record.pictures.find("|;", at) + 2) {
        names.push_back(record.pictures.substr(at, 32));
        if (record.pictures.find("|;", at) == std::string::npos) {
            break;
        }
    }
    const std::string line = placeNames(formatRecord(record, 5, home.endpoints().mallItemPageHost), names);
    quillet::testing::CsvText read = quillet::testing::readCsv(line);
    EXPECT_TRUE(read.ok()) << read.error;
    outcome.record = read.records;
    for (auto it = std::filesystem::recursive_directory_iterator(folder.path());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file()) {
            const std::string name = std::filesystem::relative(it->path(), folder.path()).string();
            outcome.files[placeNames(name, names)] = app::readFileBytes(it->path()).bytes;
        }
    }
    return outcome;
}

// The picture requests the steps make for an item one at a time on a line without faults: every
// description picture once, in the order the item meets them, then its main and its property
// pictures.
std::vector<std::string> expectedRequests(const sim::ItemFacts& item, int mode) {
    std::vector<std::string> requests;
    auto add = [&requests](const sim::PictureFacts& picture) { requests.push_back(picture.url); };
    for (const sim::DescPictureFacts& described : item.descPictures) {
        const bool wanted = mode == 1 || (mode == 2 && described.picture.marketplaceHost);
        if (wanted && std::find(requests.begin(), requests.end(), described.picture.url) == requests.end()) {
            add(described.picture);
        }
    }
    for (const sim::PictureFacts& picture : item.mainPictures) {
        add(picture);
    }
    for (const sim::PropertyPictureFacts& property : item.propertyPictures) {
        add(property.picture);
    }
    return requests;
}

std::vector<std::string> withScheme(const std::vector<std::string>& requests) {
    std::vector<std::string> addresses;
    for (const std::string& request : requests) {
        addresses.push_back("http://" + request);
    }
    return addresses;
}

struct PictureRunCase {
    const char* name;
    int mode;
    int policy;
    bool faults;
};

class ItemPicturesTest : public ::testing::TestWithParam<PictureRunCase> {
protected:
    void SetUp() override {
        sim::SimulatorOptions options;
        options.catalogue.seed = 11;
        options.catalogue.shopCount = 4;
        options.catalogue.itemsPerShop = 12;
        if (GetParam().faults) {
            sim::FaultOptions& f = options.faults;
            f.roles = {sim::Role::Picture};
            f.pictureErrorShare = 0.08;
            f.truncatePictureShare = 0.08;
            f.emptyPictureShare = 0.08;
            f.resetShare = 0.05;
            // A stall lasts the client's time-out, long enough for a slow build to fetch the rest.
            f.stallShare = 0.004;
        }
        home_ = std::make_unique<SimulatorHome>(options, 5);
        ASSERT_TRUE(home_->status()) << home_->status().reason();
    }

    std::unique_ptr<SimulatorHome> home_;
};

// Four at a time, an item's pictures end as they do one after another: the same log lines in the
// same order, the same record, files and missing pictures, from the same requests, whatever faults
// they meet. One at a time the requests come in the order the item names its pictures, each
// description picture once.
TEST_P(ItemPicturesTest, FourAtATimeGiveWhatOneAtATimeGives) {
    const PictureRunCase& c = GetParam();
    int repeatedPictures = 0;
    int faultedRequests = 0;
    int stalls = 0;
    int resets = 0;
    int number = 0;
    TempDir folder;
    for (const sim::ItemFacts& item : home_->catalogue().items()) {
        ++number;
        const ItemOutcome one = copyPictures(*home_, item, 1, c.mode, c.policy, number, folder);
        const ItemOutcome four = copyPictures(*home_, item, 4, c.mode, c.policy, number, folder);
        faultedRequests += one.faults;
        stalls += one.stalls;
        resets += one.resets;
        ASSERT_TRUE(one.finished && four.finished) << item.id;
        ASSERT_EQ(four.record.size(), 1u) << item.id;
        EXPECT_EQ(four.record[0].size(), 48u) << item.id;
        EXPECT_EQ(four.lines, one.lines) << item.id;
        EXPECT_EQ(four.record, one.record) << item.id;
        ASSERT_EQ(one.record.size(), 1u) << item.id;
        EXPECT_EQ(one.record[0].size(), 48u) << item.id;
        EXPECT_EQ(four.files, one.files) << item.id;
        EXPECT_EQ(four.missing, one.missing) << item.id;
        EXPECT_EQ(four.stored, one.stored) << item.id;
        std::multiset<std::string> oneSet(one.requests.begin(), one.requests.end());
        std::multiset<std::string> fourSet(four.requests.begin(), four.requests.end());
        EXPECT_EQ(fourSet, oneSet) << item.id;
        if (!c.faults) {
            EXPECT_EQ(withScheme(one.requests), expectedRequests(item, c.mode)) << item.id;
        }
        std::set<std::string> distinct;
        for (const sim::DescPictureFacts& described : item.descPictures) {
            repeatedPictures += distinct.insert(described.picture.url).second ? 0 : 1;
        }
    }
    EXPECT_GT(repeatedPictures, 0) << "no description in the catalogue names a picture twice";
    EXPECT_EQ(faultedRequests > 0, c.faults);
    EXPECT_EQ(stalls > 0, c.faults) << "no stall reached the pictures";
    EXPECT_EQ(resets > 0, c.faults) << "no reset reached the pictures";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemPicturesTest,
    ::testing::Values(PictureRunCase{"AllPictures", 1, 1, false}, PictureRunCase{"MarketplacePicturesOnly", 2, 1, false},
                      PictureRunCase{"FaultsRetried", 1, 3, true}, PictureRunCase{"FaultsRemoved", 2, 2, true},
                      PictureRunCase{"FaultsKept", 0, 1, true}),
    [](const ::testing::TestParamInfo<PictureRunCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet::package
