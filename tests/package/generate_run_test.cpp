/*
 * Runs whole package generations against the simulator and checks what comes out of them: the
 * package's records, the picture files, the log, the list, the messages shown and the requests the
 * simulator counted. Most tests go through generate(), which loads and edits the settings, loads
 * the credential pool, appends the items to the shared list, starts the controller on the UI
 * thread and waits until it is idle. List, log and UI live as long as the test, so a test that
 * runs twice clears the list and messages in between. The journal tests leave an unfinished run
 * behind, or write its journal by hand, and then check whether the next run to the same path takes
 * it up, sets it aside or refuses to start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "itemapi/credential_pool.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/marker_text.h"
#include "package/run_controller.h"
#include "package/run_journal.h"
#include "support/sim_package_check.h"
#include "support/serial_run_view.h"
#include "support/simulator_fixture.h"
#include "support/temp_dir.h"

namespace quillet::package {
namespace {

using text::gbk;

using SerialUi = quillet::testing::SerialRunView;

// Runs the whole package generation against the simulator, as the desktop program and the
// command line do.
class GenerateRunTest : public quillet::testing::SimulatorTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options;
        options.catalogue.seed = 7;
        options.catalogue.credentialCount = credentialCount_;
        return options;
    }

    // The first `count` items the item services know.
    std::vector<const sim::ItemFacts*> knownItems(std::size_t count) const {
        // Items marked gone are skipped, and fewer than `count` come back when the catalogue runs
        // out, so a test that depends on the number has to assert it. The pointers lead into the
        // simulator's catalogue and are valid no longer than it is.
        std::vector<const sim::ItemFacts*> items;
        for (const auto& item : catalogue().items()) {
            if (!item.gone && items.size() < count) {
                items.push_back(&item);
            }
        }
        return items;
    }

    // Runs the given items with the settings as edited; returns the package text.
    std::string generate(const std::vector<const sim::ItemFacts*>& items, int format,
                         const std::function<void(app::SettingsPageState&)>& edit = {},
                         std::size_t poolSize = 0,
                         const std::function<void(RunController&)>& whileRunning = {}) {
        // Read afresh from the home directory on each call, so settings saved by an earlier run in
        // the same test carry over into the next one.
        app::Settings settings(app::Settings::settingsFilePath(home()));
        settings.loadSettings();
        if (edit) {
            settings.editPage(edit);
            // Saving shows a message through ui_, and that message takes the first queued answer.
            // A test that both edits the settings and expects a question later has to queue an Ok
            // ahead of its real answer.
            settings.saveSettings(ui_);
        }
        settings.commitOutputFormat(format);
        itemapi::CredentialPoolLoad load = itemapi::loadCredentialPool(endpoints().identity, endpoints());
        EXPECT_TRUE(load.status.ok()) << text::gbkToUtf8(load.status.reason());
        itemapi::CredentialPool pool;
        // A poolSize of 0 takes the whole loaded pool, any other value the first credentials up to
        // that number. With 4 loaded and poolSize 1, the credential at 0 is added and the loop
        // ends at i = 1.
        for (std::size_t i = 0; i < load.pool.size() && (poolSize == 0 || i < poolSize); ++i) {
            pool.add(load.pool.at(i));
        }
        for (const sim::ItemFacts* item : items) {
            list_.appendItem(item->pageTitle, "", catalogue().itemAddress(*item), item->id);
        }
        {
            // The block ends the controller's life before the package is read. It holds the
            // fixture's list, log and UI as well as the local pool and settings, which therefore
            // have to be declared ahead of it.
            RunController controller(RunServices{state_, list_, log_, settings, pool, endpoints(), ui_}, ui_);
            ui_.runOnUiThread([&] { controller.startRun(packagePath()); });
            // Called on the test's own thread while the run goes on. The callbacks here read
            // progress() directly but send stopRun() through runOnUiThread, as startRun() is sent
            // above.
            if (whileRunning) {
                whileRunning(controller);
            }
            EXPECT_TRUE(ui_.waitIdle());
        }
        // The status of the read is not looked at. Whether a run wrote a package at all is told by
        // a check of packagePath(), not by this text.
        return app::readFileBytes(packagePath()).bytes;
    }

    // An empty packageDir_ stands for the temporary folder itself. Package path and picture folder
    // both go through here, so setting the member moves the two together.
    std::filesystem::path packageDir() const { return packageDir_.empty() ? output_.path() : packageDir_; }
    std::filesystem::path packagePath() const { return packageDir() / "csv1418522400.csv"; }
    // Same name as the package without its extension. The controller is given the package path
    // alone, so this has to match the folder it derives, or the picture checks would look in the
    // wrong place.
    std::filesystem::path pictureFolder() const { return packageDir() / "csv1418522400"; }

    // The records of a package, keyed by item ID (the numeric ID column).
    std::map<std::string, std::vector<std::string>> records(const std::string& package, int format) {
        // Records with an unexpected number of fields are left out, and a second record of the
        // same ID replaces the first. The size of the map therefore reveals lost or misshapen
        // records but hides duplicates; a test about duplicates has to count packageRecords()
        // itself.
        std::map<std::string, std::vector<std::string>> byId;
        for (auto& record : quillet::testing::packageRecords(package, format)) {
            if (record.size() == (format == 4 ? 46u : 48u)) {
                std::string id = record[static_cast<std::size_t>(quillet::testing::packageColumns(format).numericId)];
                byId[id] = std::move(record);
            }
        }
        return byId;
    }

    // The description-picture mode of the settings in the home directory.
    int descPictureMode() const {
        app::Settings settings(app::Settings::settingsFilePath(home()));
        settings.loadSettings();
        return settings.descPictureMode();
    }

    // Stops a run with "否" once `done` items are done: the journal is all that is left of it.
    void stopWithoutPackage(const std::vector<const sim::ItemFacts*>& items, std::size_t done,
                            const std::function<void(app::SettingsPageState&)>& edit = {}) {
        sim::FaultOptions faults;
        // Slows the answers down so that the stop arrives while items are still open. Without the
        // delay the run could be over before the loop below sees `done` items.
        faults.latencyMs = 40;
        simulator().setFaults(faults);
        // Saving the edited settings shows "已经保存！" first.
        ui_.answers = edit ? std::deque{app::MessageAnswer::Ok, app::MessageAnswer::No}
                           : std::deque{app::MessageAnswer::No};
        generate(items, 5, edit, 0, [&](RunController& controller) {
            // Waits for at least `done` items. More can finish between this look and the stop
            // taking effect, so callers compare the number taken up later with "at least", not
            // with "equal".
            while (controller.progress().done < static_cast<std::int32_t>(done)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ui_.runOnUiThread([&] { controller.stopRun(); });
        });
        // Both conditions make the state the callers need: a package already written, or a missing
        // journal, would leave the next run nothing to take up.
        ASSERT_FALSE(std::filesystem::exists(packagePath()));
        ASSERT_TRUE(std::filesystem::exists(RunJournal::pathFor(packagePath())));
        list_.clear();
        ui_.messages.clear();
        simulator().setFaults({});
        // Requests the stopped workers gave up on are counted when the simulator answers them.
        std::uint64_t before = recordRequests();
        // Waits until two counts taken 200 ms apart agree. `~before` differs from `before`
        // whatever its value, so the body runs at least once. With counts of 7, 9 and 9 it runs
        // twice: 7 against 9 goes on, 9 against 9 ends it. Without the wait, late requests of the
        // stopped run would be charged to the next one.
        for (std::uint64_t seen = ~before; seen != before; before = recordRequests()) {
            seen = before;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    // An item record can come by the gateway or by either relay, so the sum counts item fetches
    // whatever the route. Picture requests are not in it.
    std::uint64_t recordRequests() {
        return simulator().requestCount(sim::Role::Gateway) + simulator().requestCount(sim::Role::RelayOne) +
               simulator().requestCount(sim::Role::RelayTwo);
    }

    int credentialCount_ = 4;
    quillet::testing::TempDir output_;
    std::filesystem::path packageDir_;
    app::RunState state_;
    itemlist::ItemList list_;
    app::OperationLog log_;
    SerialUi ui_;
};

// The output format is the parameter: 4 gives records of 46 fields and 5 gives records of 48. The
// parameter comes from WithParamInterface because the fixture already is a gtest Test through its
// other base.
class GenerateFormatTest : public GenerateRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(GenerateFormatTest, FiftyItemsMatchTheMarketplaceFieldByField) {
    const int format = GetParam();
    auto items = knownItems(50);
    ASSERT_EQ(items.size(), 50u);
    std::string package = generate(items, format);
    auto byId = records(package, format);
    ASSERT_EQ(byId.size(), 50u);
    EXPECT_EQ(ui_.summary().success, 50);
    EXPECT_EQ(list_.itemCount(), 0);
    // No settings were edited, so this is the mode the home directory starts with. The record
    // check needs it to know what should have become of the description pictures.
    const int mode = descPictureMode();
    EXPECT_EQ(mode, 1);
    std::set<std::string> pictureNames;
    for (const sim::ItemFacts* item : items) {
        const auto& fields = byId[item->id];
        quillet::testing::expectItemRecord(fields, *item, format, endpoints().mallItemPageHost,
                                           pictureFolder(), mode);
        const std::string& refs = fields[static_cast<std::size_t>(quillet::testing::packageColumns(format).pictures)];
        // An entry begins with a 32-character file name and ends with "|;", so the next one begins
        // two characters past the separator. After the last separator `end` is npos, and npos + 2
        // wraps round to 1; it is the test of `end`, not of `at`, that stops the loop then.
        for (std::size_t at = 0, end = 0; at < refs.size() && end != std::string::npos; at = end + 2) {
            pictureNames.insert(refs.substr(at, 32));
            end = refs.find("|;", at);
        }
    }
    // The set holds distinct names, so fewer than one per item would mean that items share a
    // stored name or that pictures are absent from the records.
    EXPECT_GE(pictureNames.size(), 50u);
}

INSTANTIATE_TEST_SUITE_P(Formats, GenerateFormatTest, ::testing::Values(4, 5));

// Every item's answer holds raw quotes (beside "&quot;" too), commas, line breaks and "|*|" in
// fields of every kind; the package still reads back whole, every field as meant.
class HostileFieldsRunTest : public GenerateFormatTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        // Starts from the parent's options, so that seed and credential count stay those of the
        // other runs and the hostile fields are the one difference.
        sim::SimulatorOptions options = GenerateFormatTest::simulatorOptions();
        options.catalogue.hostileFieldShare = 1.0;
        return options;
    }
};

TEST_P(HostileFieldsRunTest, EveryFieldReadsBackAsMeant) {
    const int format = GetParam();
    auto items = knownItems(20);
    std::string package = generate(items, format, [](app::SettingsPageState& page) {
        // The replacement brings further quotes and a comma into the title by way of the settings,
        // so text that does not come from the item's answer has to survive the package format too.
        page.replacements[0] = {" TV,", " \"TV\","};
    });
    auto byId = records(package, format);
    ASSERT_EQ(byId.size(), 20u);
    for (const sim::ItemFacts* item : items) {
        // The same replacement is made on a copy, since the facts belong to the simulator's
        // catalogue and are const here. The rest of the record is expected unchanged.
        sim::ItemFacts replaced = *item;
        replaced.cleanTitle = text::replaceAll(replaced.cleanTitle, " TV,", " \"TV\",");
        quillet::testing::expectItemRecord(byId[item->id], replaced, format, endpoints().mallItemPageHost,
                                           pictureFolder(), descPictureMode());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileFieldsRunTest, ::testing::Values(4, 5));

// An item costs about ten requests to four or five servers; with connections kept open, a run
// of fifty items opens a few per worker and server instead of one per request. A worker may have
// as many picture requests under way at once as its item allows, in each of the two engines.
TEST_F(GenerateRunTest, FiftyItemsOpenAHandfulOfConnectionsPerWorker) {
    auto items = knownItems(50);
    generate(items, 5, [](app::SettingsPageState& page) {
        page.downloadDescPictures = true;
        page.taobaoOnly = false;
    });
    EXPECT_EQ(ui_.summary().success, 50);
    std::string perRole;
    // The loop takes Other for the last enumerator of sim::Role; a role added after it would be
    // absent from the figures. They are shown as connections/requests for each role when an
    // expectation below fails.
    for (int r = 0; r <= static_cast<int>(sim::Role::Other); ++r) {
        const auto role = static_cast<sim::Role>(r);
        perRole += " " + std::string(sim::roleName(role)) + " " + std::to_string(simulator().connectionCount(role)) +
                   "/" + std::to_string(simulator().requestCount(role));
    }
    // A floor of nine requests per item, 9 * 50 = 450. It gives the connection limit its meaning,
    // as a run that asked for little would open few connections anyway.
    EXPECT_GE(simulator().totalRequests(), 450u) << perRole;
    const auto atOnce = static_cast<std::uint64_t>(endpoints().picturesPerItem);
    // The limit grows with the pictures an item may have under way. If picturesPerItem were 4, it
    // would be 5 * (6 + 2 * 4) = 70 connections against at least 450 requests, which a connection
    // per request could not meet.
    EXPECT_LE(simulator().totalConnections(), 5u * (6u + 2u * atOnce)) << perRole;
}

TEST_F(GenerateRunTest, EveryRouteOfAMixedPoolIsUsed) {
    auto items = knownItems(12);
    // poolSize is left at 0, so the pool holds all the credentials that were loaded. A smaller
    // pool need not have a credential for each of the three services.
    generate(items, 5);
    EXPECT_EQ(ui_.summary().success, 12);
    EXPECT_GT(simulator().requestCount(sim::Role::Gateway), 0u);
    EXPECT_GT(simulator().requestCount(sim::Role::RelayOne), 0u);
    EXPECT_GT(simulator().requestCount(sim::Role::RelayTwo), 0u);
}

TEST_F(GenerateRunTest, APoolOfOneGoesToItsOwnServiceOnly) {
    auto items = knownItems(6);
    generate(items, 5, {}, 1);
    EXPECT_EQ(ui_.summary().success, 6);
    std::uint64_t relays = simulator().requestCount(sim::Role::RelayOne) + simulator().requestCount(sim::Role::RelayTwo);
    std::uint64_t gateway = simulator().requestCount(sim::Role::Gateway);
    // Which service the first credential belongs to is left open, so the test asks that exactly
    // one side was used. Comparing two bools with `!=` is an exclusive or: 6 and 0 pass, while 3
    // and 3 or 0 and 0 fail.
    EXPECT_TRUE((relays == 0) != (gateway == 0));
    // Without faults nothing is retried, so six items cost six record requests.
    EXPECT_EQ(relays + gateway, 6u);
}

TEST_F(GenerateRunTest, ErrorAnswersAreRetriedAndItemsGivenUpStayListed) {
    sim::FaultOptions faults;
    // Half the answers of the item services are errors, enough for retries to show in the log. How
    // many items are given up in the end is left open; the test holds the figures against each
    // other and against the rows still listed.
    faults.errorShare = 0.5;
    faults.roles = {sim::Role::Gateway, sim::Role::RelayOne, sim::Role::RelayTwo};
    simulator().setFaults(faults);
    auto items = knownItems(20);
    generate(items, 5);
    RunSummary summary = ui_.summary();
    EXPECT_EQ(summary.total, 20);
    EXPECT_EQ(summary.success + summary.failure, 20);
    EXPECT_EQ(list_.itemCount(), summary.failure);
    std::string log = log_.text();
    EXPECT_NE(log.find(gbk("个宝贝下载失败！正在重试！")), std::string::npos);
    // At most n + 1 = 5 fetches of one item.
    std::map<std::string, int> fetches;
    for (const auto& request : simulator().requests()) {
        if (request.role == sim::Role::Gateway || request.role == sim::Role::RelayOne ||
            request.role == sim::Role::RelayTwo) {
            // The gateway gets the item ID in the address, the relays get theirs in the body. The
            // added "&" gives the last parameter an end mark: in "?num_iid=12" the ID would
            // otherwise have nothing after it to stop at.
            std::string id = request.role == sim::Role::Gateway
                                 ? text::textBetween(request.target + "&", "num_iid=", "&")
                                 : text::textBetween(request.body, "_id=", "&");
            ++fetches[id];
        }
    }
    for (const auto& [id, count] : fetches) {
        EXPECT_LE(count, 5) << id;
    }
}

TEST_F(GenerateRunTest, TaobaoOnlyLeavesForeignDescriptionPicturesAlone) {
    auto items = knownItems(30);
    std::string package = generate(items, 5, [](app::SettingsPageState& page) {
        page.downloadDescPictures = true;
        page.taobaoOnly = true;
        page.failurePolicyEntry = 0;
    });
    auto byId = records(package, 5);
    int foreign = 0;
    int own = 0;
    for (const sim::ItemFacts* item : items) {
        const auto& fields = byId[item->id];
        for (const auto& picture : item->descPictures) {
            // Wireless pictures are looked for in the field at index 47, the others in the one at
            // index 20. An address still found there means the picture was left where it is;
            // findText gives -1 when there is none.
            const std::string& text = picture.form == sim::DescPictureForm::Wireless ? fields[47] : fields[20];
            bool kept = text::findText(text, "http://" + picture.matchedAddress, 1, true) != -1;
            EXPECT_EQ(kept, !picture.picture.marketplaceHost) << item->id;
            (picture.picture.marketplaceHost ? own : foreign)++;
        }
        // The mode passed is 2, for description pictures limited to the marketplace's own. The run
        // with unedited settings has mode 1, and the one with description pictures switched off
        // passes 0.
        quillet::testing::expectItemRecord(fields, *item, 5, endpoints().mallItemPageHost, pictureFolder(), 2);
    }
    // Both kinds have to occur in the catalogue. With one of them absent, the loop would pass
    // while checking half of the rule.
    EXPECT_GT(foreign, 0);
    EXPECT_GT(own, 0);
    EXPECT_NE(log_.text().find(gbk("非淘宝空间图片 已跳过")), std::string::npos);
}

TEST_F(GenerateRunTest, WithoutDescriptionPicturesTheAddressesStay) {
    auto items = knownItems(10);
    std::string package = generate(items, 5, [](app::SettingsPageState& page) {
        page.downloadDescPictures = false;
        page.failurePolicyEntry = 1;
    });
    auto byId = records(package, 5);
    for (const sim::ItemFacts* item : items) {
        quillet::testing::expectItemRecord(byId[item->id], *item, 5, endpoints().mallItemPageHost,
                                           pictureFolder(), 0);
    }
}

}  // namespace
}  // namespace quillet::package

namespace quillet::package {
namespace {

// Picture answers with error statuses: what is stored is a picture, a main or property picture
// is asked for once more, and the pictures that stay missing are named and counted.
class PictureFaultRunTest : public GenerateRunTest {
protected:
    // The answers the simulator gave to each main and property picture, by address.
    std::map<std::string, std::vector<int>> pictureAnswers() {
        // The statuses of an address stand in the order of the simulator's request list, so
        // front() is the first answer and size() the number of tries. The key is put together to
        // equal the address in the item facts. An address that was not asked for has no entry, and
        // looking it up with [] gives an empty list.
        std::map<std::string, std::vector<int>> answers;
        for (const auto& request : simulator().requests()) {
            if (request.role == sim::Role::Picture) {
                answers["http://" + request.host + request.target].push_back(request.status);
            }
        }
        return answers;
    }
    static std::vector<std::string> itemPictures(const sim::ItemFacts& item) {
        // Main and property pictures, the two kinds that get a second try and a line in the log
        // when lost. Description pictures follow the failure policy instead and are checked apart.
        std::vector<std::string> urls;
        for (const auto& picture : item.mainPictures) {
            urls.push_back(picture.url);
        }
        for (const auto& property : item.propertyPictures) {
            urls.push_back(property.picture.url);
        }
        return urls;
    }
    std::vector<std::string> logLines() {
        std::string log = text::gbkToUtf8(log_.text());
        std::vector<std::string> lines;
        // A line counts once its "\r\n" is there; anything after the last one is dropped. From
        // "a\r\nb\r\nc" come "a" and "b".
        for (std::size_t at = 0, end = 0; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
            lines.push_back(log.substr(at, end - at));
        }
        return lines;
    }
    // Every file under the picture folder.
    std::vector<std::string> storedFiles() {
        // The contents of the files, not their names, so that a test can compare them with an
        // error page.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(pictureFolder())) {
            if (entry.is_regular_file()) {
                files.push_back(app::readFileBytes(app::pathText(entry.path())).bytes);
            }
        }
        return files;
    }
};

TEST_F(PictureFaultRunTest, ErrorAnswersAreNeverStoredAndLostPicturesAreCounted) {
    sim::FaultOptions faults;
    faults.errorShare = 0.25;
    faults.roles = {sim::Role::Picture};
    simulator().setFaults(faults);
    auto items = knownItems(30);
    std::string package = generate(items, 5, [](app::SettingsPageState& page) {
        page.downloadDescPictures = true;
        page.taobaoOnly = false;
        page.failurePolicyEntry = 0;
    });
    auto byId = records(package, 5);
    ASSERT_EQ(byId.size(), items.size());

    // Asking for a picture the catalogue does not have yields the simulator's error page, and a
    // stored file equal to it byte for byte is an error page taken for a picture. The page must
    // not be empty, or a lost picture stored without bytes would match it as well.
    const std::string notFound = quillet::testing::fetchPage("http://" + catalogue().hosts().pictureHost + "/none.jpg");
    ASSERT_FALSE(notFound.empty());
    int errorPages = 0;
    for (const std::string& bytes : storedFiles()) {
        errorPages += bytes == notFound ? 1 : 0;
    }
    EXPECT_EQ(errorPages, 0);

    auto answers = pictureAnswers();
    std::set<std::string> seen;
    int lacking = 0;
    int retried = 0;
    const std::vector<std::string> lines = logLines();
    for (const sim::ItemFacts* item : items) {
        bool lacks = false;
        for (const std::string& url : itemPictures(*item)) {
            // The address is the key to both the answers and the log lines. Two items sharing one
            // would mix their tries, and the count of lacking items could no longer be worked out
            // from them.
            ASSERT_TRUE(seen.insert(url).second) << "a picture shared by two items: " << url;
            const std::vector<int>& got = answers[url];
            ASSERT_FALSE(got.empty()) << url;
            // Asked for once more exactly when the first answer was no picture.
            EXPECT_EQ(got.size(), got.front() == 200 ? 1u : 2u) << url;
            retried += got.size() == 2 ? 1 : 0;
            // An error followed by 200 counts as retried but not as lost, two errors count as
            // both, and a single 200 as neither.
            bool lost = std::find(got.begin(), got.end(), 200) == got.end();
            bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                // The address has to end the line, so that a longer address beginning with this
                // one is not taken for it.
                return line.ends_with("  重新下载失败！" + url);
            });
            EXPECT_EQ(named, lost) << url;
            lacks = lacks || lost;
        }
        // An item that lost three pictures still adds one, because lackingPictures counts items
        // and not pictures.
        lacking += lacks ? 1 : 0;
    }
    EXPECT_GT(retried, 0);
    ASSERT_GT(lacking, 0);
    EXPECT_EQ(ui_.summary().lackingPictures, lacking);
    // The line before the last is read next, and with fewer than two lines size() - 2 would wrap
    // round. The order matters as well: the warning about lacking pictures comes after the line
    // that the file was written, as the last thing the seller reads.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[lines.size() - 2].ends_with(" 文件写成功！")) << lines[lines.size() - 2];
    EXPECT_TRUE(lines.back().ends_with("  缺少图片的宝贝：" + std::to_string(lacking) +
                                       " 个，请查看上面的图片下载失败记录！"))
        << lines.back();

    // Policy "keep": a description picture that only brought error pages keeps its address.
    for (const sim::ItemFacts* item : items) {
        for (const auto& picture : item->descPictures) {
            const std::vector<int>& got = answers[picture.picture.url];
            // An empty list means the address was not asked for, which says nothing about the
            // policy. One 200 among the tries is enough for the picture to have arrived.
            if (!got.empty() && std::find(got.begin(), got.end(), 200) == got.end()) {
                const auto& fields = byId[item->id];
                const std::string& text = picture.form == sim::DescPictureForm::Wireless ? fields[47] : fields[20];
                EXPECT_NE(text::findText(text, "http://" + picture.matchedAddress, 1, true), -1) << item->id;
            }
        }
    }
}

TEST_F(PictureFaultRunTest, ARunWithoutPictureFailuresLogsNothingNew) {
    auto items = knownItems(8);
    generate(items, 5);
    auto answers = pictureAnswers();
    for (const sim::ItemFacts* item : items) {
        for (const std::string& url : itemPictures(*item)) {
            // Exactly one answer, and that a 200: the second try must not happen for a picture
            // that came at once.
            EXPECT_EQ(answers[url], std::vector<int>{200}) << url;
        }
    }
    EXPECT_EQ(ui_.summary().lackingPictures, 0);
    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    // With no picture lost, the line about lacking pictures is left out and the written file ends
    // the log.
    EXPECT_TRUE(lines.back().ends_with(" 文件写成功！")) << lines.back();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("失败！"), std::string::npos) << line;
    }
}

TEST_F(PictureFaultRunTest, APictureFolderThatCannotBeMadeRefusesTheRun) {
    // A plain file in the folder's place stops the folder from being made whatever rights the test
    // runs with, which permission bits would not do for root.
    ASSERT_TRUE(app::writeFileBytes(app::pathText(pictureFolder()), "in the way").ok());
    app::Settings settings(app::Settings::settingsFilePath(home()));
    settings.loadSettings();
    // An empty pool will do, since the run has to be refused before it fetches anything.
    itemapi::CredentialPool pool;
    list_.appendItem("a", "", "http://x/1", "1");
    // A row without an item ID. It must still be listed at the end, so a refused run must not have
    // begun to tidy the list.
    list_.appendItem("b", "", "http://x/2", "");
    {
        RunController controller(RunServices{state_, list_, log_, settings, pool, endpoints(), ui_}, ui_);
        ui_.runOnUiThread([&] { controller.startRun(packagePath()); });
        EXPECT_FALSE(controller.running());
    }
    ASSERT_EQ(ui_.messages.size(), 1u);
    std::string message = text::gbkToUtf8(ui_.messages[0].text);
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // the message begins with this text.
    EXPECT_EQ(message.rfind("无法创建图片文件夹，请检查保存的文件名是否正确！\r\n" +
                                pictureFolder().string() + "\r\n", 0),
              0u)
        << message;
    // Some text has to follow the last line break. If the message ended with that break, its size
    // would equal the break's position plus 2.
    EXPECT_GT(message.size(), message.rfind("\r\n") + 2) << "the reason is missing";
    EXPECT_EQ(list_.itemCount(), 2);
    EXPECT_EQ(log_.text(), "");
    EXPECT_FALSE(std::filesystem::exists(packagePath()));
    EXPECT_EQ(app::readFileBytes(app::pathText(pictureFolder())).bytes, "in the way");
}

// The time left that the figures give after a third of a run, against the time the rest really
// took, on a network of steady latency: a check of the estimate, not of our speed.
TEST_F(GenerateRunTest, TheTimeLeftAfterAThirdOfTheRunFollowsTheRateAndFitsTheRest) {
    // Answers slow enough that waiting for them, as on a real network, outweighs the work a
    // sanitizer build adds to each item. The estimate is checked exactly against the figures it
    // comes from; against the clock only within a factor, since a loaded machine (sanitizers,
    // parallel tests) runs the start of a run slower than its rest.
    sim::FaultOptions faults;
    faults.latencyMs = 100;
    simulator().setFaults(faults);
    auto items = knownItems(60);
    RunProgressFigures atThird;
    RunProgressFigures atEnd;
    std::chrono::steady_clock::time_point third;
    std::chrono::steady_clock::time_point last;
    generate(items, 5, {}, 0, [&](RunController& controller) {
        for (;;) {
            RunProgressFigures figures = controller.progress();
            const auto now = std::chrono::steady_clock::now();
            // Keeps the first figures that reach a third, 20 of 60 at the earliest. Once the copy
            // has `started` set, later figures no longer replace it, and `third` stays the moment
            // that belongs to it.
            if (!atThird.started && figures.done * 3 >= figures.total) {
                atThird = figures;
                third = now;
            }
            // The second condition ends the polling when a run stops short of its total. The
            // checks of atEnd then fail the test, where a wait for the total alone would not
            // return.
            if (figures.done == figures.total || !figures.running) {
                atEnd = figures;
                last = now;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const double rest = std::chrono::duration<double>(last - third).count();
    EXPECT_EQ(atThird.total, 60);
    EXPECT_GT(atThird.itemsPerMinute, 0);
    ASSERT_GT(atThird.secondsLeft, 0);
    const double left = atThird.total - atThird.done;
    // Turns the estimate back into items. At 120 items a minute with 40 open it should be 20
    // seconds, and 20 * 120 / 60 is 40 again. The tolerance leaves room for floating-point
    // rounding and no more.
    EXPECT_NEAR(atThird.secondsLeft * atThird.itemsPerMinute / 60, left, left * 1e-9);
    // If the rest really took 10 seconds, estimates between 5 and 20 pass.
    EXPECT_GT(atThird.secondsLeft, rest / 2) << "done " << atThird.done << " of 60";
    EXPECT_LT(atThird.secondsLeft, rest * 2) << "done " << atThird.done << " of 60";
    EXPECT_EQ(atEnd.done, 60);
    EXPECT_EQ(atEnd.failed, 0);
}

std::uint64_t itemRecordRequests(const sim::Simulator& simulator) {
    return simulator.requestCount(sim::Role::Gateway) + simulator.requestCount(sim::Role::RelayOne) +
           simulator.requestCount(sim::Role::RelayTwo);
}

TEST_F(GenerateRunTest, ARunStoppedWithoutPackageIsTakenUpWhereItStoppedInAnyListOrder) {
    sim::FaultOptions faults;
    faults.latencyMs = 40;
    simulator().setFaults(faults);
    auto items = knownItems(12);
    // The answer to the question that stopping brings up: No leaves the journal and writes no
    // package.
    ui_.answers = {app::MessageAnswer::No};
    generate(items, 5, {}, 0, [&](RunController& controller) {
        while (controller.progress().done < 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ui_.runOnUiThread([&] { controller.stopRun(); });
    });
    const std::filesystem::path journal = RunJournal::pathFor(packagePath());
    EXPECT_FALSE(std::filesystem::exists(packagePath()));
    ASSERT_TRUE(std::filesystem::exists(journal));
    ASSERT_EQ(list_.itemCount(), 12);
    // Remembers the pictures stored before the stop. At the end they are looked for again, since
    // records taken from the journal refer to them and the second run must not clear them away.
    std::vector<std::filesystem::path> picturesBefore;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pictureFolder())) {
        picturesBefore.push_back(entry.path());
    }
    EXPECT_FALSE(picturesBefore.empty());

    list_.clear();
    ui_.messages.clear();
    ui_.answers = {app::MessageAnswer::Yes};
    // Requests the stopped workers gave up on are counted when the simulator answers them.
    std::uint64_t requestsBefore = itemRecordRequests(simulator());
    for (std::uint64_t seen = ~requestsBefore; seen != requestsBefore; requestsBefore = itemRecordRequests(simulator())) {
        seen = requestsBefore;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Listed again in another order, as a shop harvested anew would be.
    std::string package = generate(std::vector<const sim::ItemFacts*>(items.rbegin(), items.rend()), 5);
    // This run edits no settings, so the question about the unfinished package is the one message
    // expected.
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(text::gbkToUtf8(ui_.messages[0].text), "发现上次未完成的数据包，是否继续？");
    EXPECT_EQ(ui_.messages[0].buttons, app::MessageButtons::YesNo);
    const RunSummary summary = ui_.summary();
    // At least the 4 items seen done before the stop, and more if workers finished others
    // meanwhile. With all 12 taken up, nothing would be left to show that the run goes on
    // fetching.
    EXPECT_GE(summary.resumed, 4);
    EXPECT_LT(summary.resumed, 12);
    EXPECT_EQ(summary.success, 12);
    EXPECT_EQ(summary.failure, 0);
    // An item taken up costs no record request and one still open costs exactly one: with 5
    // resumed, 7 requests.
    EXPECT_EQ(itemRecordRequests(simulator()) - requestsBefore, static_cast<std::uint64_t>(12 - summary.resumed));
    EXPECT_NE(log_.text().find(gbk("  从上次未完成的数据包中取回 ") + std::to_string(summary.resumed) +
                               gbk(" 个宝贝，不再重新下载\r\n")),
              std::string::npos);
    auto byId = records(package, 5);
    ASSERT_EQ(byId.size(), 12u);
    for (const sim::ItemFacts* item : items) {
        quillet::testing::expectItemRecord(byId[item->id], *item, 5, endpoints().mallItemPageHost, pictureFolder(),
                                           descPictureMode());
    }
    EXPECT_EQ(list_.itemCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(journal));
    for (const std::filesystem::path& picture : picturesBefore) {
        EXPECT_TRUE(std::filesystem::exists(picture)) << picture;
    }
}

// A pipe where the journal goes is refused at once: nothing waits on it and nothing is fetched.
TEST_F(GenerateRunTest, APipeAtTheJournalPathIsRefusedWithoutWaiting) {
    auto items = knownItems(2);
    const std::filesystem::path journal = RunJournal::pathFor(packagePath());
    // Opening a pipe normally blocks until somebody opens its other end, and nobody does here. A
    // run that opened the journal path without looking at what it is would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    for (const sim::ItemFacts* item : items) {
        list_.appendItem(item->pageTitle, "", catalogue().itemAddress(*item), item->id);
    }
    app::Settings settings(app::Settings::settingsFilePath(home()));
    settings.loadSettings();
    itemapi::CredentialPool pool;
    {
        RunController controller(RunServices{state_, list_, log_, settings, pool, endpoints(), ui_}, ui_);
        ui_.runOnUiThread([&] { controller.startRun(packagePath()); });
        EXPECT_FALSE(controller.running());
    }
    EXPECT_FALSE(std::filesystem::exists(packagePath()));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].text.find(gbk("不是普通文件")), std::string::npos);
    // The refusal comes ahead of the first item request, and the rows stay listed for another try.
    EXPECT_EQ(recordRequests(), 0u);
    EXPECT_EQ(list_.itemCount(), 2);
    // The pipe is still a pipe afterwards, so it was neither replaced by a journal nor renamed out
    // of the way.
    EXPECT_EQ(std::filesystem::status(journal).type(), std::filesystem::file_type::fifo);
}

TEST_F(GenerateRunTest, AJournalOfAnotherListIsSetAsideUnasked) {
    auto items = knownItems(3);
    const std::filesystem::path journal = RunJournal::pathFor(packagePath());
    // Written for the same path and picture folder but for a list with the IDs 1, 2 and 3. Its one
    // entry carries the ID of an item that is in the coming run and the text "bogus", so an entry
    // taken up by item ID alone would show in the package.
    RunJournal::Opened other = RunJournal::create(
        journal, JournalRun{pictureFolder(), {{"a", "", "", "1"}, {"b", "", "", "2"}, {"c", "", "", "3"}}, {}},
        {{1, items[0]->id, false, "bogus\r\n", {}}});
    ASSERT_TRUE(other.status.ok());
    // Lets go of the journal before the run comes to the same path.
    other.journal.reset();
    std::string package = generate(items, 5);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(records(package, 5).size(), 3u);
    EXPECT_EQ(package.find("bogus"), std::string::npos);
    EXPECT_EQ(ui_.summary().resumed, 0);
    EXPECT_FALSE(std::filesystem::exists(journal));
    // ".old" is added to the whole file name and does not replace an extension.
    const std::filesystem::path aside(journal.native() + ".old");
    EXPECT_NE(app::readFileBytes(aside).bytes.find("bogus"), std::string::npos);
    EXPECT_NE(log_.text().find(gbk("  发现另一个列表的未完成数据包记录，已改名保存为：") +
                               app::pathText(aside) + "\r\n"),
              std::string::npos);
}

// "否" sets the journal aside and fetches everything; a question closed unanswered starts nothing.
TEST_F(GenerateRunTest, TheJournalOfThisListIsSetAsideOnNoAndKeptWhenTheQuestionIsClosed) {
    auto items = knownItems(2);
    std::vector<std::string> ids;
    for (const sim::ItemFacts* item : items) {
        ids.push_back(item->id);
    }
    app::Settings settings(app::Settings::settingsFilePath(home()));
    settings.loadSettings();
    // The same format generate() commits further down. The journal records the settings it was
    // made with, and a difference would bring up the question about changed settings in place of
    // the plain one.
    settings.commitOutputFormat(5);
    for (const sim::ItemFacts* item : items) {
        list_.appendItem(item->pageTitle, "", catalogue().itemAddress(*item), item->id);
    }
    const app::RunSettings runSettings = settings.runSettings();
    const std::filesystem::path journal = RunJournal::pathFor(packagePath());
    // Rows, settings and picture folder are those of the run, which makes this a journal of the
    // same list. The text "bogus" in its entry shows whether the entry found its way into a
    // package.
    ASSERT_TRUE(RunJournal::create(journal, JournalRun{pictureFolder(), list_.rows(), runSettings},
                                   {{1, ids[0], false, "bogus\r\n", {}}})
                    .status.ok());
    itemapi::CredentialPool pool;
    {
        // Nothing queued: the box was closed without an answer.
        RunController controller(RunServices{state_, list_, log_, settings, pool, endpoints(), ui_}, ui_);
        ui_.runOnUiThread([&] { controller.startRun(packagePath()); });
        EXPECT_FALSE(controller.running());
    }
    EXPECT_EQ(ui_.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(packagePath()));
    EXPECT_EQ(log_.text(), "");
    // The journal still reads back with its entry for the same IDs and settings, so closing the
    // question costs the seller nothing and it can be asked again.
    EXPECT_EQ(RunJournal::read(journal, ids, runSettings).entries.size(), 1u);

    // generate() appends its items to the list, so the rows of the refused start have to go first.
    list_.clear();
    ui_.answers = {app::MessageAnswer::No};
    std::string package = generate(items, 5);
    EXPECT_EQ(records(package, 5).size(), 2u);
    EXPECT_EQ(package.find("bogus"), std::string::npos);
    // Counts both starts. The one with the closed question fetched nothing, and after No both
    // items are fetched, the one with a journal entry included.
    EXPECT_EQ(itemRecordRequests(simulator()), 2u);
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(RunJournal::inspect(std::filesystem::path(journal.native() + ".old")).entries.size(), 1u);
    EXPECT_NE(log_.text().find(gbk("  上次未完成的数据包记录已改名保存为：")), std::string::npos);
}

// The seller moved the package's folder before going on: every record taken from the journal
// refers to the pictures where they are now, and an item whose picture went missing is fetched again.
TEST_F(GenerateRunTest, AMovedPackageFolderIsTakenUpWhole) {
    auto items = knownItems(12);
    // Puts package, pictures and journal into a folder of their own, so that one rename moves them
    // together.
    packageDir_ = output_.path() / "before";
    std::filesystem::create_directories(packageDir_);
    stopWithoutPackage(items, 4);
    JournalContents journalled = RunJournal::inspect(RunJournal::pathFor(packagePath()));
    ASSERT_GE(journalled.entries.size(), 4u);
    // One journalled item loses a main picture on the way.
    std::string spoiled;
    for (const JournalEntry& entry : journalled.entries) {
        for (const JournalPicture& picture : entry.pictures) {
            // `spoiled` is empty until the first removal and so limits the loss to one file of one
            // item.
            if (spoiled.empty() && picture.name.ends_with(".tbi")) {
                std::filesystem::remove(pictureFolder() / picture.name);
                spoiled = entry.itemId;
            }
        }
    }
    ASSERT_FALSE(spoiled.empty());
    std::filesystem::rename(output_.path() / "before", output_.path() / "after");
    packageDir_ = output_.path() / "after";

    ui_.answers = {app::MessageAnswer::Yes};
    const std::uint64_t requestsBefore = recordRequests();
    std::string package = generate(items, 5);
    const RunSummary summary = ui_.summary();
    // The item that lost its picture is not taken up. With 5 journalled entries 4 are resumed, and
    // the other 12 - 4 = 8 items cost one record request each.
    EXPECT_EQ(summary.resumed, static_cast<std::int32_t>(journalled.entries.size()) - 1);
    EXPECT_EQ(summary.success, 12);
    EXPECT_EQ(recordRequests() - requestsBefore, static_cast<std::uint64_t>(12 - summary.resumed));
    EXPECT_NE(log_.text().find(gbk("  上次未完成的数据包中有 1 个宝贝的图片文件已缺失或已改变，将重新下载\r\n")),
              std::string::npos);
    // The journalled records were made while the folder was called "before". A trace of that name
    // would be a picture reference leading to a place that no longer exists.
    EXPECT_EQ(package.find("/before/"), std::string::npos);
    auto byId = records(package, 5);
    ASSERT_EQ(byId.size(), 12u);
    for (const sim::ItemFacts* item : items) {
        quillet::testing::expectItemRecord(byId[item->id], *item, 5, endpoints().mallItemPageHost, pictureFolder(),
                                           descPictureMode());
    }
}

// The settings changed since the run stopped: the seller chooses which the package is made with.
TEST_F(GenerateRunTest, AJournalOfOtherSettingsAsksWhichToUse) {
    auto items = knownItems(8);
    auto priced = [](const std::string& percent) {
        // The percentage is captured by value, because the returned function outlives the
        // parameter it was made from.
        return [percent](app::SettingsPageState& page) {
            page.priceAdjustEnabled = true;
            page.pricePercent = percent;
            page.priceDecimals = "2";
        };
    };
    auto factorOf = [&](const std::string& package) {
        std::set<double> factors;
        for (const auto& [id, fields] : records(package, 5)) {
            const double listed = std::stod(catalogue().findItem(id)->price);
            // Package price over catalogue price, rounded to one decimal so that prices rounded to
            // cents do not split one factor into several: 14.99 / 9.99 is 1.5005 and becomes 1.5.
            // A set with one element then means the records were all priced alike.
            factors.insert(std::round(std::stod(fields.at(7)) / listed * 10) / 10);
        }
        return factors;
    };
    stopWithoutPackage(items, 3, priced("150"));

    // Going on with the journal's settings puts them back on the page as well.
    ui_.answers = {app::MessageAnswer::Ok, app::MessageAnswer::Yes};
    std::string package = generate(items, 5, priced("120"));
    ASSERT_GE(ui_.messages.size(), 2u);
    // The first message comes from saving the edited settings, so the journal's question is the
    // second. Changed settings offer three buttons, where an unchanged journal is asked about with
    // Yes and No.
    EXPECT_EQ(ui_.messages[1].buttons, app::MessageButtons::YesNoCancel);
    EXPECT_TRUE(text::gbkToUtf8(ui_.messages[1].text).starts_with("发现上次未完成的数据包，但当时的设置与现在的设置不同"));
    EXPECT_GE(ui_.summary().resumed, 3);
    EXPECT_EQ(records(package, 5).size(), 8u);
    // 1.5 comes from the journal's 150 percent although 120 was saved just before the start. A 1.2
    // in the set would mean a package made with two settings, the items fetched now priced
    // differently from those taken up.
    EXPECT_EQ(factorOf(package), std::set<double>{1.5});
}

TEST_F(GenerateRunTest, AJournalOfOtherSettingsIsSetAsideWhenTheSellerKeepsTheNewOnes) {
    auto items = knownItems(8);
    auto priced = [](const std::string& percent) {
        return [percent](app::SettingsPageState& page) {
            page.priceAdjustEnabled = true;
            page.pricePercent = percent;
        };
    };
    stopWithoutPackage(items, 3, priced("150"));
    const std::uint64_t requestsBefore = recordRequests();
    ui_.answers = {app::MessageAnswer::Ok, app::MessageAnswer::No};
    std::string package = generate(items, 5, priced("120"));
    EXPECT_EQ(ui_.summary().resumed, 0);
    // All eight items are fetched again, including those already in the journal, whose records
    // were made at 150 percent.
    EXPECT_EQ(recordRequests() - requestsBefore, 8u);
    EXPECT_TRUE(std::filesystem::exists(RunJournal::pathFor(packagePath()).native() + ".old"));
    for (const auto& [id, fields] : records(package, 5)) {
        // The tolerance covers rounding to cents: 9.99 * 1.2 is 11.988 and may stand as 11.99 in
        // the package.
        EXPECT_NEAR(std::stod(fields.at(7)), std::stod(catalogue().findItem(id)->price) * 1.2, 0.01) << id;
    }
}

// An item listed twice is fetched once and goes into the package once.
TEST_F(GenerateRunTest, AnItemListedTwiceIsFetchedOnce) {
    auto items = knownItems(4);
    std::vector<const sim::ItemFacts*> twice = items;
    // The four items, the same four again and one of them a third time make 9 rows. Five are
    // repeats, the number the log line has to give.
    twice.insert(twice.end(), items.begin(), items.end());
    twice.push_back(items[1]);
    std::string package = generate(twice, 5);
    EXPECT_EQ(records(package, 5).size(), 4u);
    // Counted on the raw records as well, since records() keeps one per ID and would hide a second
    // copy.
    EXPECT_EQ(quillet::testing::packageRecords(package, 5).size(), 4u);
    EXPECT_EQ(recordRequests(), 4u);
    // The total counts items after the repeats are taken out, so progress and summary speak of 4
    // and not of 9 rows.
    EXPECT_EQ(ui_.summary().total, 4);
    EXPECT_EQ(ui_.summary().success, 4);
    EXPECT_EQ(list_.itemCount(), 0);
    EXPECT_NE(log_.text().find(gbk("  去除重复ID宝贝 5 个（同一宝贝只生成一次）\r\n")), std::string::npos);
}

}  // namespace
}  // namespace quillet::package
