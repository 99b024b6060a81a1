#include "package/picture_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"
#include "text/md5_hex.h"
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
                std::string stamp = nextPictureStamp();
                std::lock_guard lock(mutex);
                EXPECT_TRUE(stamps.insert(stamp).second) << stamp;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(stamps.size(), 2000u);
    EXPECT_NE(pictureName("T", "1"), pictureName("T", "1"));
}

TEST(PictureNames, DescriptionFolderNamesStayInsideTheFolder) {
    EXPECT_EQ(descriptionFolderName(gbk("Red Dress: 2.0/50%\\x")), gbk("RedDress2050x"));
    EXPECT_EQ(descriptionFolderName("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(descriptionFolderName(".."), "");
    EXPECT_EQ(descriptionFolderName("/"), "");
    // The second byte of 禱 is "\": the character stays whole.
    EXPECT_EQ(descriptionFolderName(gbk("禱告.")), gbk("禱告"));
}

// A picture server: answers bytes by path, nothing (an empty 200) for paths it lacks, and counts.
class PictureServer {
public:
    PictureServer() {
        server_.http().Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            ++hits_[request.path];
            auto it = pictures_.find(request.path);
            response.set_content(it == pictures_.end() ? "" : it->second, "image/jpeg");
        });
        server_.start();
    }
    void add(const std::string& path, const std::string& bytes) {
        std::lock_guard lock(mutex_);
        pictures_[path] = bytes;
    }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    // The address as a description holds it: host and path after "http://".
    std::string address(const std::string& path, const std::string& host = "img.taobao.localhost") {
        return host + ":" + std::to_string(server_.port()) + path;
    }

private:
    LoopbackHttpServer server_;
    std::mutex mutex_;
    std::map<std::string, std::string> pictures_;
    std::map<std::string, int> hits_;
};

struct ReferenceCase {
    std::filesystem::path path;
    std::string url;        // in the description
    std::string reference;  // in the wireless description
};

class LocalReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

// A path GBK holds keeps the references it always had; one it cannot hold is referred to by its
// real bytes, never by a "?" that names no file.
TEST_P(LocalReferenceTest, RefersToTheRealPath) {
    EXPECT_EQ(localFileUrl(GetParam().path), GetParam().url);
    EXPECT_EQ(localFileReference(GetParam().path), GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalReferenceTest,
    ::testing::Values(ReferenceCase{"/tool/csv1/Red/0a1b.jpg", "file:///tool/csv1/Red/0a1b.jpg", "/tool/csv1/Red/0a1b.jpg"},
                      ReferenceCase{"/数据/csv1/红色 裙/a.jpg", "file:///%E6%95%B0%E6%8D%AE/csv1/%E7%BA%A2%E8%89%B2%20%E8%A3%99/a.jpg",
                                    text::gbk("/数据/csv1/红色 裙/a.jpg")},
                      ReferenceCase{"/h데/dir🙂/a.jpg", "file:///h%EB%8D%B0/dir%F0%9F%99%82/a.jpg",
                                    "file:///h%EB%8D%B0/dir%F0%9F%99%82/a.jpg"},
                      ReferenceCase{"/a?b#c/a.jpg", "file:///a%3Fb%23c/a.jpg", "/a?b#c/a.jpg"}));

class DescriptionPicturesTest : public ::testing::Test {
protected:
    PictureJob job(int mode, int policy) {
        PictureJob j;
        j.worker = 2;
        j.item = 3;
        j.total = 9;
        j.pictureFolder = folder_.path();
        j.descPictureMode = mode;
        j.failurePolicy = policy;
        j.serviceTimeoutSeconds = 5;
        j.log = [this](std::string_view line) { lines_.push_back(gbkLine(line)); };
        return j;
    }
    static std::string gbkLine(std::string_view line) { return text::gbkToUtf8(line); }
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
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_[0], " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n");
    EXPECT_EQ(lines_[1], " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/2\r\n");
}

TEST_F(DescriptionPicturesTest, TaobaoOnlySkipsOtherHostsAndKeepsTheirAddresses) {
    server_.add("/a.jpg", "\xFF\xD8");
    std::string other = server_.address("/a.jpg", "pics.localhost");
    std::string shouting = server_.address("/a.jpg", "img.TAOBAO.localhost");
    ItemRecord record;
    record.title = "Red Dress";
    record.desc = "<IMG src=\"\"http://" + other + "\"\"><IMG src=\"\"http://" + shouting + "\"\">";
    ASSERT_TRUE(downloadDescriptionPictures(job(2, 1), record, matcher_));
    EXPECT_EQ(record.desc, "<IMG src=\"\"http://" + other + "\"\"><IMG src=\"\"http://" + shouting + "\"\">");
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0], " 线程：2  正在下载第:3/9 个宝贝 描述图片 1/2  非淘宝空间图片 已跳过\r\n");
    EXPECT_EQ(server_.hits("/a.jpg"), 0);
}

struct PolicyCase {
    int policy;
    bool addressKept;
    int fetches;
    std::vector<std::string> lines;
};

class FailurePolicyTest : public DescriptionPicturesTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(FailurePolicyTest, AFailedPictureIsHandledByThePolicy) {
    const PolicyCase& c = GetParam();
    std::string missing = server_.address("/gone.jpg");
    ItemRecord record;
    record.title = "Red Dress";
    record.desc = "<IMG src=\"\"http://" + missing + "\"\">";
    ASSERT_TRUE(downloadDescriptionPictures(job(1, c.policy), record, matcher_));
    EXPECT_EQ(record.desc, c.addressKept ? "<IMG src=\"\"http://" + missing + "\"\">" : "<IMG src=\"\"\"\">");
    EXPECT_EQ(server_.hits("/gone.jpg"), c.fetches);
    EXPECT_EQ(lines_, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, FailurePolicyTest,
    ::testing::Values(
        PolicyCase{1, true, 1, {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n"}},
        PolicyCase{0, true, 1, {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n"}},
        PolicyCase{2, false, 1,
                   {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n",
                    " 线程：2  第:3/9 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n"}},
        PolicyCase{3, false, 2,
                   {" 线程：2  正在下载第:3/9 个宝贝 描述图片 1/1\r\n",
                    " 线程：2  第:3/9 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n",
                    " 线程：2  第:3/9 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 1/1\r\n"}}));

TEST_F(DescriptionPicturesTest, AStopAtAPausePointLeavesAtOnce) {
    server_.add("/a.jpg", "\xFF\xD8");
    ItemRecord record;
    record.title = "T";
    record.desc = "<IMG src=\"\"http://" + server_.address("/a.jpg") + "\"\">";
    PictureJob stopped = job(1, 1);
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
    record.pictures = "stale";
    PictureJob j = job(1, 1);
    j.outputFormat = 4;
    ASSERT_TRUE(downloadMainPictures(j, answer, record));
    ASSERT_TRUE(downloadPropertyPictures(j, answer, record));
    // name1:0:0:|;name2:0:1:|;name3:0:2:|;name4:1:0:1627207:28320|;
    std::vector<std::string> names;
    std::string rest = record.pictures;
    std::vector<std::string> middles;
    for (std::size_t at = rest.find("|;"); at != std::string::npos; at = rest.find("|;")) {
        std::string entry = rest.substr(0, at);
        names.push_back(entry.substr(0, 32));
        middles.push_back(entry.substr(32));
        rest = rest.substr(at + 2);
    }
    EXPECT_EQ(rest, "");
    EXPECT_EQ(middles, (std::vector<std::string>{":0:0:", ":0:1:", ":0:2:", ":1:0:1627207:28320"}));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u);
    auto file = [&](int i) { return app::readFileBytes(folder_.path() / (names[i] + ".tbi")); };
    EXPECT_EQ(file(0).bytes, "one");
    EXPECT_TRUE(file(1).status.ok());
    EXPECT_EQ(file(1).bytes, "");
    EXPECT_EQ(file(3).bytes, "prop");
    EXPECT_EQ(lines_.front(), "  开始下载 第：3/9  个宝贝   宝贝主图数据！\r\n");
    EXPECT_EQ(lines_[1], "  正在下载 第：1/3  张 宝贝主图数据... \r\n");
    EXPECT_EQ(lines_[4], "  下载完毕 第：3/9  个宝贝   宝贝主图数据！\r\n");
    EXPECT_EQ(lines_[5], "  开始下载 第：3/9  个宝贝   销售属性图片数据！\r\n");
    EXPECT_EQ(lines_[6], "  正在下载 第：1/1  张 销售属性图片数据... \r\n");
    EXPECT_EQ(lines_.back(), "  下载完毕 第：3/9  个宝贝   销售属性图片数据！\r\n");
}

}  // namespace
}  // namespace quillet::package
