#include "package/picture_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/file_bytes.h"
#include "app/output_format.h"
#include "support/unicode_samples.h"
#include "text/gbk_text.h"
#include "text/gbk_codec.h"
#include "text/md5_hex.h"
#include "net/page_request.h"
#include "package/picture_names.h"
#include "package/picture_type.h"
#include "parsing/regex_matcher.h"
#include "parsing/xml_document.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace quillet::package {
namespace {

using text::gbk;
using quillet::testing::LoopbackHttpServer;
using quillet::testing::TempDir;

struct TypeCase {
    std::string bytes, type;
};

class PictureTypeTest : public ::testing::TestWithParam<TypeCase> {};
TEST_P(PictureTypeTest, ReadsTheFirstBytes) { EXPECT_EQ(pictureType(GetParam().bytes), GetParam().type); }
// Explicit lengths keep the zero bytes, since a std::string made from a bare literal stops at the
// first NUL. Bytes of no known type become the hex of at most the first five, plus ".JPG": "<html"
// gives 3C68746D6C.JPG, and no bytes at all give just ".JPG". One tga entry and the cur entry
// share their first four bytes, so the decision needs more than those.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureTypeTest,
    ::testing::Values(TypeCase{"\xFF\xD8\xFF\xE0", "jpg"}, TypeCase{"\x89PNG\r\n", "png"},
                      TypeCase{"\x0A\x05\x01", "pcx"}, TypeCase{std::string("\0\0\2\0\0", 5), "tga"},
                      TypeCase{std::string("\0\0\x10\0\0", 5), "tga"}, TypeCase{"GIF89a", "gif"},
                      TypeCase{"GIF87a", "gif"}, TypeCase{"BM6", "bmp"}, TypeCase{"MM\0*", "tiff"},
                      TypeCase{"II*", "tiff"},
                      TypeCase{std::string("\0\0\1\0\1\0\x20\x20", 8), "ico"},
                      TypeCase{std::string("\0\0\2\0\1\0\x20\x20", 8), "cur"},
                      TypeCase{"FORM", "iff"}, TypeCase{"RIFF", "ani"},
                      TypeCase{"<html><body>", "3C68746D6C.JPG"}, TypeCase{"", ".JPG"},
                      TypeCase{"GIF8", "47494638.JPG"}));

TEST(PictureNames, StampsNeverRepeatAcrossThreads) {
    std::mutex mutex;
    std::set<std::string> stamps;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // Drawn before the lock is taken, so that the four threads really compete for
                // stamps; the mutex guards just the set.
                std::string stamp = nextPictureStamp();
                std::lock_guard lock(mutex);
                EXPECT_TRUE(stamps.insert(stamp).second) << stamp;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads of 500 stamps each; a repeated stamp would leave the set smaller.
    EXPECT_EQ(stamps.size(), 2000u);
    // Equal arguments must still give two names, because one picture address can occur twice in an
    // item and each occurrence gets its own file.
    EXPECT_NE(pictureName("T", "1"), pictureName("T", "1"));
}

TEST(PictureNames, DescriptionFolderNamesStayInsideTheFolder) {
    // Space, colon, dot, slash, percent sign and backslash are dropped, not replaced, so "2.0/50%"
    // shrinks to "2050". A title made of nothing else gives an empty name, as the ".." and "/"
    // cases show.
    EXPECT_EQ(descriptionFolderName(gbk("Red Dress: 2.0/50%\\x")), gbk("RedDress2050x"));
    EXPECT_EQ(descriptionFolderName("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(descriptionFolderName(".."), "");
    EXPECT_EQ(descriptionFolderName("/"), "");
    // The second byte of 禱 is "\": the character stays whole.
    EXPECT_EQ(descriptionFolderName(gbk("禱告.")), gbk("禱告"));
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

struct CutCase {
    std::string title;  // GBK
    // Counted in bytes of the native UTF-8 name, not in GBK bytes or characters.
    std::size_t limit;
    std::string name;   // GBK
};

class FolderNameCutTest : public ::testing::TestWithParam<CutCase> {};

// A name longer than the file system allows is cut after the last whole character that fits in
// its native (UTF-8) form, where a Chinese character takes three bytes and in GBK two.
TEST_P(FolderNameCutTest, CutsAtACharacterBoundary) {
    const CutCase& c = GetParam();
    std::string name = descriptionFolderName(c.title, c.limit);
    EXPECT_EQ(name, c.name);
    EXPECT_LE(app::fileNameOf(name).native().size(), c.limit);
    // The round trip would not return the same bytes if the cut had split a character.
    EXPECT_EQ(text::utf8ToGbk(app::fileNameOf(name).native()), name);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FolderNameCutTest,
    ::testing::Values(CutCase{gbk("红色连衣裙"), 255, gbk("红色连衣裙")},
                      CutCase{repeated(gbk("裙"), 85), 255, repeated(gbk("裙"), 85)},
                      CutCase{repeated(gbk("裙"), 86), 255, repeated(gbk("裙"), 85)},
                      CutCase{"a" + repeated(gbk("裙"), 200), 255, "a" + repeated(gbk("裙"), 84)},
                      CutCase{"ab" + repeated(gbk("裙"), 200), 255, "ab" + repeated(gbk("裙"), 84)},
                      CutCase{repeated("x", 300), 255, repeated("x", 255)},
                      CutCase{gbk("禱告禱告") + "/.. " + repeated(gbk("禱"), 100), 20, gbk("禱告禱告禱禱")},
                      CutCase{gbk("裙子"), 2, ""},
                      // Four bytes in both forms: cut after whole sequences only.
                      CutCase{repeated(gbk("𠮷"), 70), 255, repeated(gbk("𠮷"), 63)},
                      CutCase{"a" + repeated(gbk("™"), 100), 255, "a" + repeated(gbk("™"), 84)},
                      CutCase{"ab" + repeated(gbk("™"), 100), 9, "ab" + repeated(gbk("™"), 2)}));

class FolderNameUnicodeTest : public ::testing::TestWithParam<quillet::testing::UnicodeSample> {};

// A folder named after a title keeps its characters: the name on disk is their UTF-8.
TEST_P(FolderNameUnicodeTest, KeepsTheCharactersOfTheTitle) {
    const std::string c = gbk(GetParam().utf8);
    const std::string name = descriptionFolderName("Red " + c + ": 2.0/" + c);
    EXPECT_EQ(name, "Red" + c + "20" + c);
    EXPECT_EQ(app::fileNameOf(name).native(), std::string("Red") + GetParam().utf8 + "20" + GetParam().utf8);
    // A limit inside the last character leaves it out whole.
    const std::size_t native = app::fileNameOf(name).native().size();
    const std::string cut = descriptionFolderName(name, native - 1);
    EXPECT_LT(cut.size(), name.size());
    EXPECT_EQ(name.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(app::fileNameOf(cut).native().find('?'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Samples, FolderNameUnicodeTest, ::testing::ValuesIn(quillet::testing::unicodeSamples()),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture server: answers bytes by path, nothing (an empty 200) for paths it lacks, an error page
// for the first requests of a path told to fail, and counts.
class PictureServer {
public:
    PictureServer() {
        // Handlers run on the server's threads while the test thread adds pictures and reads
        // counters, so both sides take mutex_.
        server_.http().Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Counted before the failure check, so error answers are hits too; the retry tests
            // rely on that when they expect two.
            ++hits_[request.path];
            order_.push_back(request.path);
            // The count runs down with each error answer. After fail(path, 1) the first request
            // gets the error page and the second falls through to the picture.
            auto failing = failures_.find(request.path);
            if (failing != failures_.end() && failing->second.times > 0) {
                --failing->second.times;
                response.status = failing->second.status;
                response.set_content("<html><body>error page</body></html>", "text/html");
                return;
            }
            auto it = pictures_.find(request.path);
            response.set_content(it == pictures_.end() ? "" : it->second, "image/jpeg");
        });
        server_.start();
    }
    void add(const std::string& path, const std::string& bytes) {
        std::lock_guard lock(mutex_);
        pictures_[path] = bytes;
    }
    // The next `times` requests of `path` get an error page with `status`.
    void fail(const std::string& path, int times, int status = 404) {
        std::lock_guard lock(mutex_);
        failures_[path] = Failure{times, status};
    }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        // A path that was not asked for has no entry yet; operator[] creates one with 0, which is
        // the right answer.
        return hits_[path];
    }
    // The paths asked for, in the order the requests came.
    std::vector<std::string> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }
    // The address as a description holds it: host and path after "http://".
    std::string address(const std::string& path, const std::string& host = "img.taobao.localhost") {
        return host + ":" + std::to_string(server_.port()) + path;
    }

private:
    struct Failure {
        int times = 0;
        int status = 404;
    };
    LoopbackHttpServer server_;
    std::mutex mutex_;
    std::map<std::string, std::string> pictures_;
    std::map<std::string, Failure> failures_;
    std::map<std::string, int> hits_;
    std::vector<std::string> order_;
};

struct ReferenceCase {
    std::filesystem::path path;
    std::string url;               // in the description
    std::string reference;         // in the wireless description of a GBK package
    std::string unicodeReference;  // in that of a Unicode package
};

class LocalReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

// A path the package's file holds keeps the references it always had; one it cannot hold is
// referred to by its real bytes, never by a "?" or a character reference that names no file.
TEST_P(LocalReferenceTest, RefersToTheRealPath) {
    EXPECT_EQ(localFileUrl(GetParam().path), GetParam().url);
    EXPECT_EQ(localFileReference(GetParam().path, app::kFormat4), GetParam().reference);
    EXPECT_EQ(localFileReference(GetParam().path, app::kFormat5), GetParam().reference);
    EXPECT_EQ(localFileReference(GetParam().path, app::kFormat5Unicode), GetParam().unicodeReference);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalReferenceTest,
    ::testing::Values(ReferenceCase{"/tool/csv1/Red/0a1b.jpg", "file:///tool/csv1/Red/0a1b.jpg", "/tool/csv1/Red/0a1b.jpg",
                                    "/tool/csv1/Red/0a1b.jpg"},
                      ReferenceCase{"/数据/csv1/红色 裙/a.jpg", "file:///%E6%95%B0%E6%8D%AE/csv1/%E7%BA%A2%E8%89%B2%20%E8%A3%99/a.jpg",
                                    text::gbk("/数据/csv1/红色 裙/a.jpg"), text::gbk("/数据/csv1/红色 裙/a.jpg")},
                      ReferenceCase{"/h데/dir🙂/a.jpg", "file:///h%EB%8D%B0/dir%F0%9F%99%82/a.jpg",
                                    "file:///h%EB%8D%B0/dir%F0%9F%99%82/a.jpg", text::gbk("/h데/dir🙂/a.jpg")},
                      ReferenceCase{"/包™/a.jpg", "file:///%E5%8C%85%E2%84%A2/a.jpg", "file:///%E5%8C%85%E2%84%A2/a.jpg",
                                    text::gbk("/包™/a.jpg")},
                      ReferenceCase{"/a?b#c/a.jpg", "file:///a%3Fb%23c/a.jpg", "/a?b#c/a.jpg", "/a?b#c/a.jpg"}));

class DescriptionPicturesTest : public ::testing::Test {
protected:
    // Worker 2, item 3 and total 9 are what the expected log lines show as "线程：2" and "3/9". The
    // callbacks not set here, such as checkpoint and pictureMissing, are added by the tests that
    // need them.
    PictureJob job(int mode, int policy) {
        PictureJob j;
        j.worker = 2;
        j.item = 3;
        j.total = 9;
        j.pictureFolder = folder_.path();
        j.descPictureMode = mode;
        j.failurePolicy = policy;
        j.serviceTimeoutSeconds = 5;
        // Log lines arrive in GBK and are converted before they are kept, so they can be compared
        // with the UTF-8 literals of this file. The callback captures the fixture, so the job must
        // not be used after it.
        j.log = [this](std::string_view line) { lines_.push_back(gbkLine(line)); };
        return j;
    }
    static std::string gbkLine(std::string_view line) { return text::gbkToUtf8(line); }
    // Where a description picture should land for the title "Red Dress": its folder name loses the
    // space, and the file is named by the MD5 of the address, with the type read from the bytes as
    // extension.
    std::filesystem::path path(const std::string& address, const std::string& type) const {
        return folder_.path() / "RedDress" / (text::md5Hex(address, true) + "." + type);
    }

    TempDir folder_;
    PictureServer server_;
    std::vector<std::string> lines_;
    parsing::RegexMatcher matcher_;
};

TEST_F(DescriptionPicturesTest, StoresPicturesAndPointsTheDescriptionsAtThem) {
    server_.add("/a.jpg", "\xFF\xD8 jpeg");
    server_.add("/b.png", "\x89PNG data");
    std::string a = server_.address("/a.jpg");
    std::string b = server_.address("/b.png");
    ItemRecord record;
    record.title = "Red Dress";
    // Descriptions hold their quotes doubled, as the CSV field needs them, and the steps must find
    // and replace addresses in that form.
    record.desc = "<p><IMG src=\"\"http://" + a + "\"\" align=\"\"x\"\"></p><td background=\"\"http://" +
                  b + "\"\">";
    record.wireless_desc = "<img>http://" + b + "</img><img>http://" + b + "</img>";
    ASSERT_TRUE(downloadDescriptionPictures(job(1, 1), record, matcher_));
    std::filesystem::path pathA = path(a, "jpg");
    std::filesystem::path pathB = path(b, "png");
    EXPECT_EQ(record.desc, "<p><IMG src=\"\"" + localFileUrl(pathA) + "\"\" align=\"\"x\"\"></p><td background=\"\"" +
                               localFileUrl(pathB) + "\"\">");
    EXPECT_EQ(localFileUrl(pathA).rfind("file:///", 0), 0u);
    EXPECT_EQ(record.wireless_desc, "<img>" + app::pathText(pathB) + "</img><img>" + app::pathText(pathB) + "</img>");
    EXPECT_EQ(app::readFileBytes(pathA).bytes, "\xFF\xD8 jpeg");
    EXPECT_EQ(app::readFileBytes(pathB).bytes, "\x89PNG data");
    // One line for the IMG, two for the wireless pictures and one for the background. Each mention
    // is logged, even when its picture has been fetched before.
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_[0], " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n");
    EXPECT_EQ(lines_[1], " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/2\r\n");
    // Named three times, in two descriptions: one request.
    EXPECT_EQ(server_.hits("/b.png"), 1);
}

// A quote of the title reaches the folder name and so the plain path of the wireless
// description, which holds its quotes doubled like the rest of that text.
TEST_F(DescriptionPicturesTest, QuotesOfTheTitleAreDoubledInThePlainPath) {
    server_.add("/b.png", "\x89PNG data");
    std::string b = server_.address("/b.png");
    ItemRecord record;
    record.title = "Red\"\"Dress\"";
    record.wireless_desc = "<img>http://" + b + "</img>";
    ASSERT_TRUE(downloadDescriptionPictures(job(1, 1), record, matcher_));
    std::filesystem::path stored = folder_.path() / "Red\"\"Dress\"" / (text::md5Hex(b, true) + ".png");
    EXPECT_EQ(app::readFileBytes(stored).bytes, "\x89PNG data");
    // The folder on disk is Red""Dress" with three quotes; in the wireless text each is doubled,
    // giving Red""""Dress"". Without the doubling the path would read back with fewer quotes than
    // the real folder has.
    EXPECT_EQ(record.wireless_desc,
              "<img>" + text::replaceAll(app::pathText(stored), "\"", "\"\"") + "</img>");
}

TEST_F(DescriptionPicturesTest, TaobaoOnlySkipsOtherHostsAndKeepsTheirAddresses) {
    server_.add("/a.jpg", "\xFF\xD8");
    std::string other = server_.address("/a.jpg", "pics.localhost");
    std::string shouting = server_.address("/a.jpg", "img.TAOBAO.localhost");
    ItemRecord record;
    record.title = "Red Dress";
    record.desc = "<IMG src=\"\"http://" + other + "\"\"><IMG src=\"\"http://" + shouting + "\"\">";
    // Mode 2 fetches just addresses containing "taobao" in lower case, so the host written in
    // capitals is skipped like the foreign one. The picture exists on the server, which makes the
    // zero hits below a result of the skip.
    ASSERT_TRUE(downloadDescriptionPictures(job(2, 1), record, matcher_));
    EXPECT_EQ(record.desc, "<IMG src=\"\"http://" + other + "\"\"><IMG src=\"\"http://" + shouting + "\"\">");
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0], " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/2  非淘宝空间图片 已跳过\r\n");
    EXPECT_EQ(server_.hits("/a.jpg"), 0);
}

struct PolicyCase {
    int policy;
    // True when the description still points at the remote address afterwards; false when the
    // address has been emptied.
    bool addressKept;
    int fetches;
    std::vector<std::string> lines;
};

// Policies 0 and 1 behave alike here: one request, and the address stays. Policy 2 empties the
// address after the first failure. Policy 3 asks once more, logs that, and empties the address
// when the second answer fails too.
const PolicyCase kPolicyCases[] = {
    PolicyCase{1, true, 1, {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n"}},
    PolicyCase{0, true, 1, {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n"}},
    PolicyCase{2, false, 1,
               {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n",
                " 线程：2  第:3/9 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n"}},
    PolicyCase{3, false, 2,
               {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n",
                " 线程：2  第:3/9 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n",
                " 线程：2  第:3/9 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 1/1\r\n"}}};

// The picture fails with an empty 200 (status 0) or with an error page of the status: the page
// is no picture and is never stored.
class FailurePolicyTest : public DescriptionPicturesTest,
                          public ::testing::WithParamInterface<std::tuple<PolicyCase, int>> {};

TEST_P(FailurePolicyTest, AFailedPictureIsHandledByThePolicy) {
    const auto& [c, status] = GetParam();
    // With status 0 nothing is set up: the path is unknown to the server, which then answers an
    // empty 200. The count of 99 is far above the two requests that a policy can make.
    if (status != 0) {
        server_.fail("/gone.jpg", 99, status);
    }
    std::string missing = server_.address("/gone.jpg");
    ItemRecord record;
    record.title = "Red Dress";
    record.desc = "<IMG src=\"\"http://" + missing + "\"\">";
    ASSERT_TRUE(downloadDescriptionPictures(job(1, c.policy), record, matcher_));
    // Emptying removes the address alone; the tag and its doubled quotes stay, leaving src="""".
    EXPECT_EQ(record.desc, c.addressKept ? "<IMG src=\"\"http://" + missing + "\"\">" : "<IMG src=\"\"\"\">");
    EXPECT_EQ(server_.hits("/gone.jpg"), c.fetches);
    EXPECT_EQ(lines_, c.lines);
    // The folder is made even when no picture is stored in it. is_empty throws for a path that
    // does not exist, so this line needs the folder as well as its emptiness.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "RedDress"));
}

INSTANTIATE_TEST_SUITE_P(Policies, FailurePolicyTest,
                         ::testing::Combine(::testing::ValuesIn(kPolicyCases), ::testing::Values(0, 404, 500)));

TEST_F(DescriptionPicturesTest, AnErrorPageRetriedByThePolicyGivesWayToThePicture) {
    server_.add("/a.jpg", "\xFF\xD8 jpeg");
    // One error answer, then the picture: policy 3 makes its second request just in time to get
    // it.
    server_.fail("/a.jpg", 1, 404);
    std::string a = server_.address("/a.jpg");
    ItemRecord record;
    record.title = "Red Dress";
    record.desc = "<IMG src=\"\"http://" + a + "\"\">";
    ASSERT_TRUE(downloadDescriptionPictures(job(1, 3), record, matcher_));
    EXPECT_EQ(record.desc, "<IMG src=\"\"" + localFileUrl(path(a, "jpg")) + "\"\">");
    EXPECT_EQ(app::readFileBytes(path(a, "jpg")).bytes, "\xFF\xD8 jpeg");
    EXPECT_EQ(server_.hits("/a.jpg"), 2);
    // Exactly one file in the folder shows that the error page left nothing behind under another
    // extension.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path() / "RedDress"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(DescriptionPicturesTest, AVeryLongTitleStillGivesAFolderForThePictures) {
    server_.add("/a.jpg", "\xFF\xD8 jpeg");
    std::string a = server_.address("/a.jpg");
    ItemRecord record;
    // 400 characters, or 1200 bytes in UTF-8, which is more than common file systems accept as one
    // name.
    record.title = repeated(gbk("超长标题"), 100);
    record.desc = "<IMG src=\"\"http://" + a + "\"\">";
    ASSERT_TRUE(downloadDescriptionPictures(job(1, 1), record, matcher_));
    // A single line is the progress line; a failed write would have added a second, printed here
    // as the message.
    ASSERT_EQ(lines_.size(), 1u) << lines_.back();
    std::string folder = descriptionFolderName(record.title, fileNameLimit(folder_.path()));
    EXPECT_FALSE(folder.empty());
    std::filesystem::path file = folder_.path() / app::fileNameOf(folder) / (text::md5Hex(a, true) + ".jpg");
    EXPECT_EQ(app::readFileBytes(file).bytes, "\xFF\xD8 jpeg");
    EXPECT_EQ(record.desc, "<IMG src=\"\"" + localFileUrl(file) + "\"\">");
}

TEST_F(DescriptionPicturesTest, APictureThatCannotBeWrittenIsLogged) {
    server_.add("/a.jpg", "\xFF\xD8 jpeg");
    // A regular file stands where a folder is needed, so making RedDress below it fails whatever
    // rights the test runs with. Taking away write permission would not stop a privileged user.
    ASSERT_TRUE(app::writeFileBytes(app::pathText(folder_.path() / "blocker"), "a file, not a folder").ok());
    PictureJob blocked = job(1, 1);
    blocked.pictureFolder = folder_.path() / "blocker";
    ItemRecord record;
    record.title = "Red Dress";
    record.desc = "<IMG src=\"\"http://" + server_.address("/a.jpg") + "\"\">";
    // A failed write is logged but does not count as a stop, so the step still returns true.
    ASSERT_TRUE(downloadDescriptionPictures(blocked, record, matcher_));
    ASSERT_EQ(lines_.size(), 2u);
    // Compared as a prefix because the rest of the line holds the temporary path.
    EXPECT_EQ(lines_[1].rfind(" 线程：2  第:3/9 个宝贝 描述图片 1/1 文件写入失败！无法写入文件 ", 0), 0u) << lines_[1];
    EXPECT_NE(lines_[1].find("blocker/RedDress/"), std::string::npos) << lines_[1];
    EXPECT_TRUE(lines_[1].ends_with("\r\n"));
}

TEST_F(DescriptionPicturesTest, AStopAtAPausePointLeavesAtOnce) {
    server_.add("/a.jpg", "\xFF\xD8");
    ItemRecord record;
    record.title = "T";
    record.desc = "<IMG src=\"\"http://" + server_.address("/a.jpg") + "\"\">";
    PictureJob stopped = job(1, 1);
    // The checkpoint is asked before the first picture is logged or fetched, so a false answer
    // leaves no line and no request.
    stopped.checkpoint = [] { return false; };
    EXPECT_FALSE(downloadDescriptionPictures(stopped, record, matcher_));
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(server_.hits("/a.jpg"), 0);
}

TEST_F(DescriptionPicturesTest, MainAndPropertyPicturesBecomeTbiFilesAndReferences) {
    server_.add("/m1.jpg", "one");
    server_.add("/p1.jpg", "prop");
    std::string base = "http://" + server_.address("");
    parsing::XmlDocument answer;
    ASSERT_TRUE(answer.load("<item_get_response><item><item_imgs>"
                            "<item_img><url>" + base + "/m1.jpg</url></item_img>"
                            "<item_img><url>" + base + "/missing.jpg</url></item_img>"
                            "<item_img><url>" + base + "/m1.jpg</url></item_img>"
                            "</item_imgs><prop_imgs><prop_img><url>" + base + "/p1.jpg</url>"
                            "<properties>1627207:28320</properties></prop_img></prop_imgs>"
                            "</item></item_get_response>"));
    ItemRecord record;
    record.title = "T";
    record.itemId = "7";
    // Must be gone afterwards: downloadMainPictures starts the list anew, and
    // downloadPropertyPictures appends to it. Run the other way round, the property references
    // would be lost.
    record.pictures = "stale";
    PictureJob j = job(1, 1);
    j.outputFormat = 4;
    ASSERT_TRUE(downloadMainPictures(j, answer, record));
    ASSERT_TRUE(downloadPropertyPictures(j, answer, record));
    // name1:0:0:|;name2:0:1:|;name3:0:2:|;name4:1:0:1627207:28320|;
    std::vector<std::string> names;
    std::string rest = record.pictures;
    std::vector<std::string> middles;
    // Entries end in "|;". The first 32 characters are the file name without extension, and the
    // remainder, such as ":1:0:1627207:28320", is what the format adds. An empty rest at the end
    // means the last entry is terminated too.
    for (std::size_t at = rest.find("|;"); at != std::string::npos; at = rest.find("|;")) {
        std::string entry = rest.substr(0, at);
        names.push_back(entry.substr(0, 32));
        middles.push_back(entry.substr(32));
        rest = rest.substr(at + 2);
    }
    EXPECT_EQ(rest, "");
    EXPECT_EQ(middles, (std::vector<std::string>{":0:0:", ":0:1:", ":0:2:", ":1:0:1627207:28320"}));
    // /m1.jpg is listed twice and still gets two files, so four entries need four names.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u);
    auto file = [&](int i) { return app::readFileBytes(folder_.path() / (names[i] + ".tbi")); };
    EXPECT_EQ(file(0).bytes, "one");
    // A picture that cannot be fetched leaves an empty .tbi file and keeps its place in the list,
    // so its reference names an existing file and the pictures after it keep their numbers.
    EXPECT_TRUE(file(1).status.ok());
    EXPECT_EQ(file(1).bytes, "");
    EXPECT_EQ(file(3).bytes, "prop");
    // The first request and one repeat; the address is then given up and logged.
    EXPECT_EQ(server_.hits("/missing.jpg"), 2);
    EXPECT_EQ(lines_,
              (std::vector<std::string>{"  开始下载 第：3/9  个宝贝   宝贝主图数据！\r\n",
                                        "  正在下载 第：1/3  张 宝贝主图数据... \r\n",
                                        "  正在下载 第：2/3  张 宝贝主图数据... \r\n",
                                        "  第：3/9  个宝贝   宝贝主图 2/3  重新下载失败！" + base + "/missing.jpg\r\n",
                                        "  正在下载 第：3/3  张 宝贝主图数据... \r\n",
                                        "  下载完毕 第：3/9  个宝贝   宝贝主图数据！\r\n",
                                        "  开始下载 第：3/9  个宝贝   销售属性图片数据！\r\n",
                                        "  正在下载 第：1/1  张 销售属性图片数据... \r\n",
                                        "  下载完毕 第：3/9  个宝贝   销售属性图片数据！\r\n"}));
}

// One main or property picture whose first answers fail as given.
struct RetryCase {
    const char* name;
    bool property;
    // Not used when status is 0, where every answer is empty.
    int failures;    // error answers before the picture comes
    int status;      // their status; 0: an empty 200
    int requests;    // what the steps ask for
    bool stored;     // the .tbi file holds the picture, not nothing
};

class PictureRetryTest : public DescriptionPicturesTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(PictureRetryTest, AFailedPictureIsAskedForOnceMore) {
    const RetryCase& c = GetParam();
    server_.add("/p.jpg", "\xFF\xD8 picture");
    if (c.status == 0) {
        server_.add("/p.jpg", "");
    } else {
        server_.fail("/p.jpg", c.failures, c.status);
    }
    const std::string url = "http://" + server_.address("/p.jpg");
    const std::string list = c.property ? "prop_imgs" : "item_imgs";
    parsing::XmlDocument answer;
    ASSERT_TRUE(answer.load("<item_get_response><item><" + list + "><x><url>" + url +
                            "</url><properties>1:2</properties></x></" + list + "></item></item_get_response>"));
    ItemRecord record;
    record.title = "T";
    record.itemId = "7";
    int missing = 0;
    std::string reason;
    PictureJob j = job(1, 1);
    j.pictureMissing = [&missing, &reason](const std::string& why) {
        ++missing;
        reason = text::gbkToUtf8(why);
    };
    ASSERT_TRUE(c.property ? downloadPropertyPictures(j, answer, record) : downloadMainPictures(j, answer, record));
    EXPECT_EQ(reason, c.stored ? "" : c.property ? "销售属性图片 1/1  重新下载失败！" : "宝贝主图 1/1  重新下载失败！");
    EXPECT_EQ(server_.hits("/p.jpg"), c.requests);
    ASSERT_EQ(record.pictures.size() >= 32, true);
    auto file = app::readFileBytes(app::pathText(folder_.path() / (record.pictures.substr(0, 32) + ".tbi")));
    ASSERT_TRUE(file.status.ok());
    EXPECT_EQ(file.bytes, c.stored ? "\xFF\xD8 picture" : "");
    EXPECT_EQ(missing, c.stored ? 0 : 1);
    const std::string failed = std::string(c.property ? "  第：3/9  个宝贝   销售属性图片 1/1  重新下载失败！"
                                                       : "  第：3/9  个宝贝   宝贝主图 1/1  重新下载失败！") +
                               url + "\r\n";
    EXPECT_EQ(std::count(lines_.begin(), lines_.end(), failed), c.stored ? 0 : 1);
    EXPECT_EQ(lines_.size(), c.stored ? 3u : 4u);
}

// Main404Twice shows the limit: the server would send the picture on a third request, but the two
// that are made both meet an error, so the file stays empty. The last argument names each run
// after its case, and those names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Answers, PictureRetryTest,
    ::testing::Values(RetryCase{"MainAtOnce", false, 0, 404, 1, true},
                      RetryCase{"Main404ThenPicture", false, 1, 404, 2, true},
                      RetryCase{"Main404Twice", false, 2, 404, 2, false},
                      RetryCase{"Main500Always", false, 9, 500, 2, false},
                      RetryCase{"MainEmptyAlways", false, 0, 0, 2, false},
                      RetryCase{"Property503ThenPicture", true, 1, 503, 2, true},
                      RetryCase{"Property404Always", true, 9, 404, 2, false}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST_F(DescriptionPicturesTest, TheFailureLineShowsNoControlBytesOfTheAddress) {
    parsing::XmlDocument answer;
    // Nothing is expected to listen on port 1 of the loopback address, so the fetch fails without
    // a server. The address carries a newline, a tab and an escape byte.
    ASSERT_TRUE(answer.load("<item_get_response><item><item_imgs><x><url>http://127.0.0.1:1/a.jpg\nX-Injected:"
                            "\t1\x1b</url></x></item_imgs></item></item_get_response>"));
    ItemRecord record;
    record.title = "T";
    ASSERT_TRUE(downloadMainPictures(job(1, 1), answer, record));
    ASSERT_EQ(lines_.size(), 4u);
    // Each of the three control bytes is shown as one space, the escape at the end included, so an
    // address cannot break the log line in two.
    EXPECT_EQ(lines_[2], "  第：3/9  个宝贝   宝贝主图 1/1  重新下载失败！http://127.0.0.1:1/a.jpg X-Injected: 1 \r\n");
}

TEST_F(DescriptionPicturesTest, AMainPictureThatCannotBeWrittenIsLoggedAndMissing) {
    server_.add("/m.jpg", "\xFF\xD8");
    ASSERT_TRUE(app::writeFileBytes(app::pathText(folder_.path() / "blocker"), "a file, not a folder").ok());
    parsing::XmlDocument answer;
    ASSERT_TRUE(answer.load("<item_get_response><item><item_imgs><x><url>http://" + server_.address("/m.jpg") +
                            "</url></x></item_imgs></item></item_get_response>"));
    ItemRecord record;
    record.title = "T";
    PictureJob j = job(1, 1);
    j.pictureFolder = folder_.path() / "blocker" / "pics";
    int missing = 0;
    std::string reason;
    j.pictureMissing = [&missing, &reason](const std::string& why) {
        ++missing;
        reason = text::gbkToUtf8(why);
    };
    ASSERT_TRUE(downloadMainPictures(j, answer, record));
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(reason.rfind("宝贝主图 1/1  文件写入失败！无法写入文件 ", 0), 0u) << reason;
    EXPECT_EQ(server_.hits("/m.jpg"), 1);
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_[2].rfind("  第：3/9  个宝贝   宝贝主图 1/1  文件写入失败！无法写入文件 ", 0), 0u) << lines_[2];
    EXPECT_NE(lines_[2].find("blocker/pics/" + record.pictures.substr(0, 32) + ".tbi"), std::string::npos);
}

// An item naming pictures in every way the steps meet them: repeated in one description and
// across both, one that never comes, a background, main pictures with a retry, a property picture.
class ItemPicturesOrderTest : public DescriptionPicturesTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        server_.add("/a.jpg", "\xFF\xD8 a");
        server_.add("/b.png", "\x89PNG b");
        server_.add("/c.gif", "GIF89a c");
        server_.add("/d.jpg", "\xFF\xD8 d");
        // Outlasts the requests made, so /e.jpg is the picture that never comes, while /m2.jpg
        // further down fails once and then arrives.
        server_.fail("/e.jpg", 99, 404);
        server_.add("/m1.jpg", "m1");
        server_.add("/m2.jpg", "m2");
        server_.fail("/m2.jpg", 1, 404);
        server_.add("/p1.jpg", "p1");
        const std::string base = "http://" + server_.address("");
        ASSERT_TRUE(answer_.load("<item_get_response><item><item_imgs>"
                                 "<item_img><url>" + base + "/m1.jpg</url></item_img>"
                                 "<item_img><url>" + base + "/m2.jpg</url></item_img>"
                                 "</item_imgs><prop_imgs><prop_img><url>" + base + "/p1.jpg</url>"
                                 "<properties>1627207:28320</properties></prop_img></prop_imgs>"
                                 "</item></item_get_response>"));
        record_.title = "Red Dress";
        record_.itemId = "7";
        auto img = [this](const std::string& path) { return "<IMG src=\"\"http://" + server_.address(path) + "\"\">"; };
        // /a.jpg is named twice here, and /b.png and /e.jpg return in the wireless text, which
        // gives repeats within one description and across both.
        record_.desc = img("/a.jpg") + img("/b.png") + img("/a.jpg") + img("/e.jpg") + "<td background=\"\"http://" +
                       server_.address("/d.jpg") + "\"\">";
        auto wireless = [this](const std::string& path) { return "<img>http://" + server_.address(path) + "</img>"; };
        record_.wireless_desc = wireless("/b.png") + wireless("/c.gif") + wireless("/e.jpg");
    }

    parsing::XmlDocument answer_;
    ItemRecord record_;
};

// One at a time the requests come in the steps' order, a picture named again is not asked for
// again; more at a time the same requests give the same lines and descriptions.
TEST_P(ItemPicturesOrderTest, KeepsTheOrderAndAsksForEachDescriptionPictureOnce) {
    PictureJob j = job(1, 3);
    j.picturesAtOnce = GetParam();
    ASSERT_TRUE(downloadItemPictures(j, answer_, record_, matcher_));
    // The order is the IMG tags, the wireless pictures, the background, then main and property
    // pictures. /e.jpg appears twice for the request and its retry under policy 3, yet the
    // wireless mention adds none: a failure is remembered like a success. /m2.jpg appears twice
    // because its first answer fails.
    const std::vector<std::string> expected{"/a.jpg", "/b.png", "/e.jpg", "/e.jpg",  "/c.gif",
                                            "/d.jpg", "/m1.jpg", "/m2.jpg", "/m2.jpg", "/p1.jpg"};
    if (GetParam() == 1) {
        EXPECT_EQ(server_.order(), expected);
    } else {
        // Requests under way together may arrive in any order, so both lists are sorted. Sorting
        // keeps duplicates, so the number of requests per path is still checked.
        std::vector<std::string> order = server_.order();
        std::sort(order.begin(), order.end());
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(order, sorted);
    }
    auto ref = [this](const std::string& path, const std::string& type) {
        return localFileUrl(this->path(server_.address(path), type));
    };
    EXPECT_EQ(record_.desc, "<IMG src=\"\"" + ref("/a.jpg", "jpg") + "\"\"><IMG src=\"\"" + ref("/b.png", "png") +
                                "\"\"><IMG src=\"\"" + ref("/a.jpg", "jpg") + "\"\"><IMG src=\"\"\"\"><td background=\"\"" +
                                ref("/d.jpg", "jpg") + "\"\">");
    EXPECT_EQ(record_.wireless_desc, "<img>" + app::pathText(path(server_.address("/b.png"), "png")) + "</img><img>" +
                                         app::pathText(path(server_.address("/c.gif"), "gif")) + "</img><img></img>");
    const std::string missingE = " 线程：2  第:3/9 个宝贝 描述图片 字节集为0 ";
    // The same lines are expected at any limit, so logging follows the steps and not the arrival
    // of answers. /e.jpg gets its retry and removal lines in both descriptions, although the
    // second time no request is made. The successful retry of /m2.jpg leaves no line.
    EXPECT_EQ(lines_, (std::vector<std::string>{
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/4\r\n",
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 2/4\r\n",
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 3/4\r\n",
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 4/4\r\n",
                          missingE + "正在重新下载 4/4\r\n",
                          missingE + "重新下载失败===已经删除图片 4/4\r\n",
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/3\r\n",
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 2/3\r\n",
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 3/3\r\n",
                          missingE + "正在重新下载 3/3\r\n",
                          missingE + "重新下载失败===已经删除图片 3/3\r\n",
                          " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n",
                          "  开始下载 第：3/9  个宝贝   宝贝主图数据！\r\n",
                          "  正在下载 第：1/2  张 宝贝主图数据... \r\n",
                          "  正在下载 第：2/2  张 宝贝主图数据... \r\n",
                          "  下载完毕 第：3/9  个宝贝   宝贝主图数据！\r\n",
                          "  开始下载 第：3/9  个宝贝   销售属性图片数据！\r\n",
                          "  正在下载 第：1/1  张 销售属性图片数据... \r\n",
                          "  下载完毕 第：3/9  个宝贝   销售属性图片数据！\r\n"}));
}

// Pictures a setting leaves out are never asked for, ahead or not.
TEST_P(ItemPicturesOrderTest, AsksForNoPictureTheSettingsLeaveOut) {
    // Mode 0 leaves the description pictures out, and fetching ahead must respect that as well.
    // The main and property pictures remain, with /m2.jpg asked for twice because of its one
    // failure.
    PictureJob j = job(0, 1);
    j.picturesAtOnce = GetParam();
    ASSERT_TRUE(downloadItemPictures(j, answer_, record_, matcher_));
    std::vector<std::string> order = server_.order();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"/m1.jpg", "/m2.jpg", "/m2.jpg", "/p1.jpg"}));
}

// 1 checks the strict order of requests; 16 is more than the ten requests the item causes.
INSTANTIATE_TEST_SUITE_P(AtOnce, ItemPicturesOrderTest, ::testing::Values(1, 2, 4, 16));

// Holds the first requests (only the one for `onlyHeld`, when given) until `atOnce` requests came,
// so that they meet only when they are under way together, and counts the most under way at once.
class MeetingPictureServer {
public:
    explicit MeetingPictureServer(int atOnce, std::string onlyHeld = {})
        : atOnce_(atOnce), onlyHeld_(std::move(onlyHeld)) {
        server_.http().Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            // A unique_lock, because waiting on the condition variable must release the mutex for
            // other handlers to enter and be counted.
            std::unique_lock lock(mutex_);
            ++arrived_;
            ++underWay_;
            most_ = std::max(most_, underWay_);
            // This arrival may be the one the waiting handlers need, so they are woken before it
            // starts to wait itself.
            changed_.notify_all();
            const bool met = changed_.wait_for(lock, std::chrono::seconds(20), [&] {
                // arrived_ does not go down, so once atOnce_ requests have come, later ones pass
                // straight through. With onlyHeld_ set, requests for other paths do not wait at
                // all.
                return released_ || arrived_ >= atOnce_ || (!onlyHeld_.empty() && request.path != onlyHeld_);
            });
            --underWay_;
            // After 20 s without a meeting the body is "alone". A test that expects "met /m1" then
            // fails on the content instead of hanging.
            response.set_content(met ? "met " + request.path : "alone", "image/jpeg");
        });
        server_.start();
    }
    // Runs before the members are destroyed, so that handlers still waiting need not sit out their
    // 20 s.
    ~MeetingPictureServer() { release(); }
    // Lets every held request go.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits until `count` requests came in; false after 20 s.
    bool waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= count; });
    }
    int arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    int most() {
        std::lock_guard lock(mutex_);
        return most_;
    }
    std::string url(const std::string& path) const { return server_.url(path); }
    std::string address(const std::string& path) const { return "img.taobao.localhost:" + std::to_string(server_.port()) + path; }

private:
    LoopbackHttpServer server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const int atOnce_;
    const std::string onlyHeld_;
    int arrived_ = 0;
    int underWay_ = 0;
    int most_ = 0;
    bool released_ = false;
};

// Addresses go into the XML unescaped, so they must not contain characters such as "&" or "<". The
// properties element matters for prop_imgs and is ignored for item_imgs.
std::string pictureList(const std::string& list, const std::vector<std::string>& urls) {
    std::string xml = "<" + list + ">";
    for (const std::string& url : urls) {
        xml += "<x><url>" + url + "</url><properties>1:2</properties></x>";
    }
    return xml + "</" + list + ">";
}

// Pictures of an item fetched from a meeting server: the main and property pictures its answer
// lists, and description pictures /d1 and /d2 and a wireless one /d3.
class MeetingPicturesTest : public DescriptionPicturesTest {
protected:
    // The bytes of each picture stored, in the order stored.
    std::vector<std::string> fetch(const MeetingPictureServer& meeting, const std::string& pictureLists, int atOnce) {
        parsing::XmlDocument answer;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in
        // a function that returns one.
        EXPECT_TRUE(answer.load("<item_get_response><item>" + pictureLists + "</item></item_get_response>"));
        ItemRecord record;
        record.title = "Red Dress";
        record.itemId = "7";
        record.desc = "<IMG src=\"\"http://" + meeting.address("/d1") + "\"\"><IMG src=\"\"http://" +
                      meeting.address("/d2") + "\"\">";
        record.wireless_desc = "<img>http://" + meeting.address("/d3") + "</img>";
        std::vector<std::string> stored;
        PictureJob j = job(1, 1);
        j.picturesAtOnce = atOnce;
        // Both timeouts are longer than the 20 s for which the server holds a request, so the
        // server gives up first and its "alone" answer tells what went wrong.
        j.pageTimeoutSeconds = 60;
        j.serviceTimeoutSeconds = 60;
        // Reads the file back from disk when the step reports it, so the list shows both the
        // content and the order of storing.
        j.pictureStored = [&stored](const std::filesystem::path& file, std::uint64_t) {
            stored.push_back(app::readFileBytes(file).bytes);
        };
        EXPECT_TRUE(downloadItemPictures(j, answer, record, matcher_));
        return stored;
    }
};

class PicturesAtOnceTest : public MeetingPicturesTest, public ::testing::WithParamInterface<int> {};

// As many requests as the limit allows are under way at once, across description, main and
// property pictures, and never more; every picture still lands where one at a time puts it.
TEST_P(PicturesAtOnceTest, KeepsUpToTheLimitUnderWay) {
    const int atOnce = GetParam();
    // The server waits for as many requests as the job may have under way. If the steps kept fewer
    // going, the held ones would time out and their files would read "alone".
    MeetingPictureServer meeting(atOnce);
    const std::vector<std::string> stored = fetch(
        meeting,
        pictureList("item_imgs", {meeting.url("/m1"), meeting.url("/m2"), meeting.url("/m3"), meeting.url("/m4")}) +
            pictureList("prop_imgs", {meeting.url("/p1"), meeting.url("/p2")}),
        atOnce);
    EXPECT_EQ(meeting.arrived(), 9);
    // The other bound: a request beyond the limit would raise this count.
    EXPECT_EQ(meeting.most(), atOnce);
    // Storing follows the steps' order whatever the order of the answers: three description
    // pictures, four main ones and two property ones, the nine counted above.
    EXPECT_EQ(stored, (std::vector<std::string>{"met /d1", "met /d2", "met /d3", "met /m1", "met /m2", "met /m3",
                                                "met /m4", "met /p1", "met /p2"}));
}

// Stays below nine, the number of pictures, or the requests could not meet.
INSTANTIATE_TEST_SUITE_P(Limits, PicturesAtOnceTest, ::testing::Values(2, 4, 8));

// While the steps wait for a slow first picture, each other answer that comes makes room for the
// next request: the slow one is answered only once every other picture was asked for, which
// happens only when the requests behind it do not wait for it.
TEST_F(MeetingPicturesTest, ASlowPictureHoldsUpNoRequestBehindIt) {
    // /d1 is held until nine requests have come, while four may be under way. If later requests
    // waited for /d1, just four would arrive and it would be answered "alone".
    MeetingPictureServer meeting(9, "/d1");
    const std::vector<std::string> stored =
        fetch(meeting,
              pictureList("item_imgs", {meeting.url("/m1"), meeting.url("/m2"), meeting.url("/m3"), meeting.url("/m4"),
                                        meeting.url("/m5"), meeting.url("/m6")}),
              4);
    EXPECT_EQ(meeting.arrived(), 9);
    ASSERT_EQ(stored.size(), 9u);
    // The slowest answer is still stored first.
    EXPECT_EQ(stored[0], "met /d1");
}

// A stop while pictures are under way leaves at once, abandoning them, and asks for no more; the
// abandoned requests never ask the run anything once the item is left.
TEST_F(DescriptionPicturesTest, AStopWithPicturesUnderWayLeavesAndAsksForNoMore) {
    // 100 requests will not come, so each one stays held until release() and no picture can
    // complete before the stop.
    MeetingPictureServer holding(100);
    parsing::XmlDocument answer;
    std::vector<std::string> urls;
    for (int i = 1; i <= 8; ++i) {
        urls.push_back(holding.url("/m" + std::to_string(i)));
    }
    ASSERT_TRUE(answer.load("<item_get_response><item>" + pictureList("item_imgs", urls) + "</item></item_get_response>"));
    ItemRecord record;
    record.title = "T";
    record.itemId = "7";
    record.desc = "<IMG src=\"\"http://" + holding.address("/d1") + "\"\"><IMG src=\"\"http://" + holding.address("/d2") + "\"\">";
    // Atomic because the flags are set on this thread and read by the callbacks on others.
    std::atomic<bool> stop{false};
    std::atomic<bool> left{false};
    std::atomic<bool> askedAfterLeaving{false};
    PictureJob j = job(1, 1);
    j.picturesAtOnce = 4;
    j.pageTimeoutSeconds = 60;
    j.serviceTimeoutSeconds = 60;
    j.checkpoint = [&stop] { return !stop.load(); };
    // Notes any question asked after the steps have returned, when a real run might no longer
    // exist to answer it.
    j.cancelled = [&] {
        if (left.load()) {
            askedAfterLeaving = true;
        }
        return stop.load();
    };
    bool finished = true;
    // The steps run on their own thread because they block on held pictures, and the stop has to
    // come from outside.
    std::thread worker([&] { finished = downloadItemPictures(j, answer, record, matcher_); });
    // The stop must fall while the limit of four is in use; setting it earlier could end the steps
    // before they ask for anything.
    ASSERT_TRUE(holding.waitForArrivals(4));
    stop = true;
    worker.join();
    left = true;
    // Every request still held: the steps did not wait for any of them.
    EXPECT_FALSE(finished);
    // Still four: the stop did not start another request, though ten pictures were named.
    EXPECT_EQ(holding.arrived(), 4);
    holding.release();
    // Abandoned requests can outlast the call that started them. They are released and waited for
    // before the flag is read, so a late question would be seen.
    EXPECT_TRUE(net::waitForPageExchanges(std::chrono::seconds(30)));
    EXPECT_EQ(holding.arrived(), 4);
    EXPECT_FALSE(askedAfterLeaving);
    // The steps were waiting for the first picture when the stop came and logged nothing after it.
    EXPECT_EQ(lines_, (std::vector<std::string>{" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/2\r\n"}));
}
}  // namespace
}  // namespace quillet::package
