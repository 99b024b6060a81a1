#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_bytes.h"
#include "app/profile_file.h"
#include "app/settings.h"
#include "itemlist/address_recognition.h"
#include "itemlist/item_grid.h"
#include "itemlist/list_file.h"
#include "package/item_mapping.h"
#include "package/listing_csv.h"
#include "package/picture_names.h"
#include "package/picture_steps.h"
#include "parsing/xml_document.h"
#include "support/csv_reader.h"
#include "support/fake_user_interface.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "../itemlist/harvest_harness.h"

namespace quillet::package {
namespace {

using itemlist::HarvestHarness;

// mt19937's output sequence is fixed by the C++ standard, so the same size and seed give the same
// bytes on every platform and a failing row can be repeated.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// What hostile input meets: a loopback server whose pages the rows choose and a work folder.
struct HostileWorld {
    // What every request gets; it outlives the server, whose threads may still be sending it.
    std::string page;
    // Members are destroyed in reverse order of declaration, so this must stay below the page for
    // the server to go first.
    quillet::testing::LoopbackHttpServer server;
    quillet::testing::TempDir work;

    HostileWorld() {
        // The handler captures `this` and reads the page at each request, so a row may choose its
        // page after the server has started. The pattern matches every path, which leaves rows
        // free to use any path as a label.
        server.http().Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
        server.start();
    }

    app::Endpoints endpoints() const {
        app::Endpoints endpoints;
        // The port is known only at run time, so the endpoints are put together on each call; the
        // constructor has started the server by then.
        endpoints.itemPageHost = "item.localhost:" + std::to_string(server.port());
        endpoints.mallItemPageHost = "detail.localhost:" + std::to_string(server.port());
        // Room for a 60 MB page under a sanitizer; a hang would still end.
        endpoints.pageTimeoutSeconds = 60;
        return endpoints;
    }

    // Types `address` in the single-item mode; returns the rows listed.
    std::vector<itemlist::ItemEntry> addItem(const std::string& address) {
        // Each call gets its own harness, so a row that tries several addresses never sees rows
        // left by an earlier one.
        HarvestHarness harness(endpoints());
        harness.add("单品", address);
        // Two truths are compared: the list is empty exactly when the refusal was shown once. No
        // rows with one message passes, as does one row with none; no rows in silence fails, and
        // so does a refusal shown twice.
        EXPECT_EQ(harness.list().itemCount() == 0, harness.count("  地址输入不正确") == 1);
        return harness.list().rows();
    }

    std::string itemPage(const std::string& title, const std::string& id = "4242") const {
        return "<html><head><title>" + title + "</title></head><script>g={itemId:\"" + id + "\",};</script>";
    }
};

struct HostileCase {
    const char* name;
    const char* expected;  // the behaviour the row checks, in words
    // The function returns void because the ASSERT_ macros leave it with a plain return; a failed
    // one ends the row there.
    std::function<void(HostileWorld&)> check;
};

// An item answer whose item holds `inner` besides a title.
std::string itemAnswer(const std::string& inner) {
    // The inner text is spliced in unescaped, so it must itself be well-formed XML for the answer
    // to load.
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item><title>T</title>" + inner +
           "</item></item_get_response>";
}

const HostileCase kCases[] = {
    {"AddressWithControlBytes", "nothing is fetched or listed: the address is refused",
     [](HostileWorld& w) {
         // The page holds a listable item, so an empty result cannot be put down to a page without
         // one.
         w.page = w.itemPage("x");
         // Sent raw, the CR LF would end the request line and turn the rest into a header of its
         // own.
         EXPECT_TRUE(w.addItem(w.server.url("/a\r\nX-Injected: 1\r\n\r\n")).empty());
         EXPECT_TRUE(w.addItem(w.server.url("/a\x01\x7f")).empty());
     }},
    {"AddressOf100KB", "nothing is listed, the harvest goes on",
     [](HostileWorld& w) {
         w.page = w.itemPage("x");
         // The path is 102401 characters long. Either outcome passes, one row or none, but addItem
         // still demands the refusal message when there is none.
         const auto rows = w.addItem(w.server.url("/" + std::string(100 * 1024, 'a')));
         EXPECT_LE(rows.size(), 1u);
     }},
    {"AddressOfAnotherScheme", "a local file or another protocol is never read",
     [](HostileWorld& w) {
         const std::string file = w.work.file("item.html");
         // The file is a complete item page, so reading it would give a row to list.
         ASSERT_TRUE(app::writeFileBytes(file, w.itemPage("local secret")).ok());
         EXPECT_TRUE(w.addItem("file://" + file).empty());
         EXPECT_TRUE(w.addItem("ftp://127.0.0.1:" + std::to_string(w.server.port()) + "/item").empty());
         EXPECT_TRUE(w.addItem("gopher://127.0.0.1/item").empty());
     }},
    {"AddressWithAnIpv6OrNonAsciiHost", "nothing is listed; no crash, no hang",
     [](HostileWorld& w) {
         w.page = w.itemPage("x");
         // Four shapes of host: a bracketed IPv6 literal, a bracket that is never closed, a name
         // in GBK, and bytes that are not valid UTF-8.
         EXPECT_TRUE(w.addItem("http://[::1]:1/item.htm?id=1").empty());
         EXPECT_TRUE(w.addItem("http://[::1/item").empty());
         EXPECT_TRUE(w.addItem(text::gbk("http://例子.测试/item.htm?id=1")).empty());
         EXPECT_TRUE(w.addItem("http://\xFF\xFE\x80/").empty());
     }},
    {"PageOf60MB", "the page is read whole: the item at its end is listed",
     [](HostileWorld& w) {
         // The item follows 62914560 bytes of filler, so a read cut short anywhere in the filler
         // would lose it. Its id differs from the default 4242.
         w.page = std::string(60u * 1024u * 1024u, 'x') + w.itemPage("far away", "60");
         const auto rows = w.addItem(w.server.url("/big"));
         ASSERT_EQ(rows.size(), 1u);
         EXPECT_EQ(rows[0].itemId, "60");
     }},
    {"ResultPageOf60MB", "the grid of a huge result page is read without a hang",
     [](HostileWorld&) {
         std::string grid = text::gbk("排序");
         for (int i = 0; i < 2000; ++i) {
             grid += "<a class=\"item-name\" href=\"http://i/item.htm?id=" + std::to_string(i) +
                     "\" target=\"_blank\">N</a><span class=\"c-price\">1.00</span>";
         }
         // Each of the 62914560 '<' could open a tag; a scan that searched ahead to the end from
         // every one would take quadratic time.
         const std::string page = grid + std::string(60u * 1024u * 1024u, '<') + text::gbk("到第");
         EXPECT_EQ(itemlist::readItemGrid(page, "item.example").size(), 2000u);
     }},
    {"BinaryGarbagePage", "nothing is listed",
     [](HostileWorld& w) {
         w.page = randomBytes(1 << 20, 7);
         EXPECT_TRUE(w.addItem(w.server.url("/garbage")).empty());
         (void)itemlist::readItemGrid(w.page, "item.example");
     }},
    {"InvalidGbkAndUtf8Titles", "listed as they are; shown as valid UTF-8 with replacement marks",
     [](HostileWorld& w) {
         // 0xFF cannot be the second byte of a GBK pair, nor can the space after 0xA1; C3 28 is
         // broken in both encodings, and ED A0 80 is a surrogate written as UTF-8.
         const std::string title = "\x81\xFF\xA1 \xC3\x28 \xED\xA0\x80 z";
         w.page = w.itemPage(title);
         const auto rows = w.addItem(w.server.url("/gbk"));
         ASSERT_EQ(rows.size(), 1u);
         const std::string shown = text::gbkToUtf8(rows[0].itemName);
         // Whatever the bytes, what the window and terminal get is valid UTF-8.
         for (std::size_t i = 0; i < shown.size();) {
             const auto lead = static_cast<unsigned char>(shown[i]);
             // The lead byte gives the length: the replacement mark EF BF BD starts with 0xEF and
             // counts 3. Bytes 0x80 to 0xC1 cannot start a character and give 0, which must stop
             // the row, since the loop would otherwise never advance.
             const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
             ASSERT_NE(length, 0u) << "byte " << i;
             ASSERT_LE(i + length, shown.size());
             i += length;
         }
         // A list file of such rows reads back the same rows.
         const std::string list = itemlist::formatListFile(rows) + "\r\n";
         EXPECT_EQ(itemlist::parseListFile(list), rows);
     }},
    {"ListLineOf100000Fields", "the line is skipped quickly, the lines around it are read",
     [](HostileWorld&) {
         std::string line;
         for (int i = 0; i < 100000; ++i) {
             line += "f||";
         }
         // The 300000-byte line sits between two good ones, so finding id 3 in the second row
         // shows that it added nothing and that reading resumed after it.
         const std::string bytes = "a||1||2||http://x/1\r\n" + line + "\r\nb||3||4||http://x/2\r\n";
         const auto rows = itemlist::parseListFile(bytes);
         ASSERT_EQ(rows.size(), 2u);
         EXPECT_EQ(rows[1].itemId, "3");
     }},
    {"SettingsFileOf10MB", "read with every value cut to the profile buffer; saving keeps the rest",
     [](HostileWorld& w) {
         const std::string path = w.work.file("options.ini");
         std::string bytes = "[PR_INFO]\r\nprice=" + std::string(5u * 1024u * 1024u, '7') + "\r\n";
         bytes += "[OTHER]\r\nkeep=" + std::string(5u * 1024u * 1024u, 'k') + "\r\n";
         ASSERT_TRUE(app::writeFileBytes(path, bytes).ok());
         app::Settings settings(path);
         settings.loadSettings();
         EXPECT_EQ(settings.page().pricePercent.size(), app::ProfileFile::kValueBufferSize - 1);
         quillet::testing::FakeUserInterface ui;
         settings.editPage([](app::SettingsPageState& page) { page.failurePolicyEntry = 0; });
         settings.saveSettings(ui);
         const std::string saved = app::readFileBytes(path).bytes;
         // The search text includes the key and the line end, so a value of 5242880 characters
         // that came back shortened would not match.
         EXPECT_NE(saved.find("keep=" + std::string(5u * 1024u * 1024u, 'k') + "\r\n"), std::string::npos);
     }},
    {"SettingsFileOfRandomBytes", "read as defaults where it names nothing; saved and read back the same",
     [](HostileWorld& w) {
         const std::string path = w.work.file("options.ini");
         ASSERT_TRUE(app::writeFileBytes(path, randomBytes(1 << 20, 11)).ok());
         app::Settings settings(path);
         settings.loadSettings();
         const app::SettingsPageState first = settings.page();
         quillet::testing::FakeUserInterface ui;
         settings.saveSettings(ui);
         // A second object reads the file afresh, so the equality rests on what was saved and not
         // on state kept in memory.
         app::Settings again(path);
         again.loadSettings();
         EXPECT_EQ(again.page(), first);
     }},
    {"TitleOfPathCharacters", "a folder named after it stays one name inside the picture folder",
     [](HostileWorld& w) {
         // The title with a NUL is given its length, 8, because a plain literal would stop at
         // "nul".
         for (const std::string& title : std::vector<std::string>{"../../../etc/x", "..", ".", "/", "\\..\\..\\x", "a/../../b", "%2e%2e%2f",
                                         std::string("nul\0byte", 8), "  :  "}) {
             const std::string name = descriptionFolderName(title);
             EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << title;
             EXPECT_NE(name, "..");
             EXPECT_NE(name, ".");
             EXPECT_EQ(name.find('\0'), std::string::npos) << title;
         }
         w.page = w.itemPage("../../../../tmp/evil\\x");
         const auto rows = w.addItem(w.server.url("/path"));
         ASSERT_EQ(rows.size(), 1u);
         // The listed name keeps its separators; only descriptionFolderName, called above, has to
         // remove them.
         EXPECT_EQ(rows[0].itemName, "../../../../tmp/evil\\x");
     }},
    {"AnswerWith10000Skus", "mapped whole; the record reads back as one record of 48 fields",
     [](HostileWorld&) {
         std::string skus = "<skus>";
         for (int i = 0; i < 10000; ++i) {
             // The outer id holds a comma and a lone quote, as in o,"7, which would break the CSV
             // record apart if it were not quoted and escaped.
             skus += "<sku><price>1." + std::to_string(i % 100) + "</price><quantity>1</quantity><outer_id>o,\"" +
                     std::to_string(i) + "</outer_id><properties>1:" + std::to_string(i) + "</properties></sku>";
         }
         parsing::XmlDocument answer;
         ASSERT_TRUE(answer.load(itemAnswer(skus + "</skus>")));
         ItemRecord record;
         mapBasicFields(answer, "1", record, MappingSettings{});
         EXPECT_GT(record.skus.size(), 10000u * 5);
         const auto read = quillet::testing::readCsv(formatRecord(record, 5, "mall.example"));
         ASSERT_TRUE(read.ok()) << read.error;
         ASSERT_EQ(read.records.size(), 1u);
         EXPECT_EQ(read.records[0].size(), 48u);
     }},
    {"AnswerWith10000Pictures", "every picture is tried, each failure is counted, the references stay whole",
     [](HostileWorld& w) {
         std::string pictures = "<item_imgs>";
         for (int i = 0; i < 10000; ++i) {
             pictures += "<item_img><url></url><position>" + std::to_string(i) + "</position></item_img>";
         }
         parsing::XmlDocument answer;
         ASSERT_TRUE(answer.load(itemAnswer(pictures + "</item_imgs>")));
         ItemRecord record;
         record.title = "T";
         record.itemId = "1";
         PictureJob job;
         job.pictureFolder = w.work.path();
         job.pageTimeoutSeconds = 1;
         int missing = 0;
         job.pictureMissing = [&missing](const std::string&) { ++missing; };
         ASSERT_TRUE(downloadMainPictures(job, answer, record));
         EXPECT_EQ(missing, 10000);
         const auto read = quillet::testing::readCsv(formatRecord(record, 5, "mall.example"));
         ASSERT_TRUE(read.ok()) << read.error;
         EXPECT_EQ(read.records.at(0).size(), 48u);
     }},
    {"Xml100000Deep", "refused or read, without exhausting the stack",
     [](HostileWorld&) {
         std::string xml;
         for (int i = 0; i < 100000; ++i) {
             xml += "<a>";
         }
         xml += "x";
         for (int i = 0; i < 100000; ++i) {
             xml += "</a>";
         }
         parsing::XmlDocument document;
         // Both outcomes of load pass. After a success, writing out, path lookup, copying and the
         // destructors must all cope with 100000 levels, where one stack frame per level could
         // overflow.
         if (document.load(xml)) {
             (void)document.toBytes();
             (void)document.getText("a/a/a");
             parsing::XmlDocument copy = document;
             (void)copy.childCount("@1");
         }
         // toBytes is called whatever load returned, so a document must stay usable after a
         // refused load.
         parsing::XmlDocument unclosed;
         (void)unclosed.load(std::string(100000 * 3, '<'));
         (void)unclosed.toBytes();
     }},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, MeetsItsExpectedBehaviour) {
#if defined(__SANITIZE_THREAD__)
    // Reading 60 MB on one thread tells a race detector nothing and takes it minutes.
    if (std::string_view(GetParam().name).find("60MB") != std::string_view::npos) {
        // Rows are picked by "60MB" in their name, so a new row of that size needs it there too.
        // Skipping returns before a server is started.
        GTEST_SKIP() << "single-threaded reading of a 60 MB page";
    }
#endif
    HostileWorld world;
    // The trace adds the expected behaviour to every failure reported inside the row's function.
    SCOPED_TRACE(GetParam().expected);
    GetParam().check(world);
}

// The row name ends the test's name, as in
// Table/HostileInput.MeetsItsExpectedBehaviour/PageOf60MB, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet::package
