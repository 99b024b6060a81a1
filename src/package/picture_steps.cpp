#include "package/picture_steps.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/file_bytes.h"
#include "app/output_format.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/md5_hex.h"
#include "text/percent_encoding.h"
#include "package/listing_csv.h"
#include "package/picture_fetcher.h"
#include "package/picture_names.h"
#include "package/picture_type.h"
#include "parsing/regex_matcher.h"
#include "parsing/xml_document.h"

namespace quillet::package {
namespace {

struct DescriptionPass {
    const char* pattern;
    std::string ItemRecord::*field;
    bool fileUrl;  // "file://" reference, or the plain path
};

const DescriptionPass kPasses[] = {
    {"<IMG .*?\"http://(.*?)\".*?>", &ItemRecord::desc, true},
    {"\\<img\\>http://(.*?)\\<\\/img\\>", &ItemRecord::wireless_desc, false},
    {"background=\"\"http://(.*?)\"\"", &ItemRecord::desc, true},
};

// A log line after the pause point; false when the worker must leave instead.
bool say(const PictureJob& job, const std::string& line) {
    if (!job.checkpoint()) {
        return false;
    }
    job.log(line);
    return true;
}

std::string n(int value) { return std::to_string(value); }

// The slash is kept so that a path stays split into its folders; bytes above 0x7F, as in Chinese
// names, are encoded.
bool keepInUrl(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
           byte == '~' || byte == '/';
}

void makeFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    // The error is dropped because a folder that could not be made shows again as a failed file
    // write, which runPass logs.
    std::filesystem::create_directories(path, ignored);
}

// Stores a description picture and points every occurrence of its address at the file.
base::Status storeDescriptionPicture(const PictureJob& job, const std::filesystem::path& folder,
                                    const std::string& address, const std::string& bytes, bool fileUrl,
                                    std::string& text) {
    const std::filesystem::path path =
        folder.native() + "/" + text::md5Hex(address, true) + "." + pictureType(bytes);
    // The descriptions hold their quotes doubled for the package, and a plain path keeps the
    // quotes a title brings into its folder name.
    text = text::replaceAll(text, "http://" + address,
                            fileUrl ? localFileUrl(path)
                                    : text::replaceAll(localFileReference(path, job.outputFormat), "\"", "\"\""),
                            true);
    base::Status written = app::writeFileBytes(path, bytes, false);
    if (written.ok()) {
        job.pictureStored(path, bytes.size());
    }
    return written;
}

// Mode 2 looks for the word in the whole address, not just the host. expectPass and runPass both
// ask here, so that no request is planned for a picture that is then skipped.
bool skipped(const PictureJob& job, const std::string& address) {
    return job.descPictureMode == 2 && address.find("taobao") == std::string::npos;
}

// The picture addresses a pass meets in `text`, in order, repeats included.
std::vector<std::string> passAddresses(const DescriptionPass& pass, const std::string& text,
                                       parsing::RegexMatcher& matcher) {
    matcher.create(pass.pattern);
    const int count = matcher.execute(text);
    // The addresses are collected before anything is replaced, so the changes a pass makes to its
    // text do not shift them.
    std::vector<std::string> addresses;
    for (int i = 1; i <= count; ++i) {
        addresses.push_back(matcher.subMatch(i, 1));
    }
    return addresses;
}

void expectPass(const PictureJob& job, const std::vector<std::string>& addresses, PictureFetcher& fetcher) {
    for (const std::string& address : addresses) {
        if (!skipped(job, address)) {
            fetcher.expectDescriptionPicture(address);
        }
    }
}

bool runPass(const PictureJob& job, const DescriptionPass& pass, ItemRecord& record,
             const std::vector<std::string>& addresses, PictureFetcher& fetcher) {
    std::string& text = record.*pass.field;
    const int count = static_cast<int>(addresses.size());
    if (count == 0) {
        return true;
    }
    // Joined as text: a title that cleans to nothing leaves two separators in a row, and the
    // references keep them.
    const std::filesystem::path folder =
        job.pictureFolder.native() + "/" +
        app::fileNameOf(descriptionFolderName(record.title, fileNameLimit(job.pictureFolder))).native();
    makeFolder(folder);
    const std::string head = text::gbk(" 线程：") + n(job.worker);
    const std::string itemPart = n(job.item) + "/" + n(job.total);
    for (int i = 1; i <= count; ++i) {
        const std::string& address = addresses[static_cast<std::size_t>(i - 1)];
        const std::string which = n(i) + "/" + n(count);
        auto store = [&](const std::string& bytes) {
            base::Status written = storeDescriptionPicture(job, folder, address, bytes, pass.fileUrl, text);
            return written.ok() ||
                   say(job, head + text::gbk("  第:") + itemPart + text::gbk(" 个宝贝 描述图片 ") + which +
                                text::gbk(" 文件写入失败！") + written.reason() + "\r\n");
        };
        if (skipped(job, address)) {
            if (!say(job, head + text::gbk("  正在下载第:") + itemPart + text::gbk(" 个宝贝 描述图片 ") +
                              which + text::gbk("  非淘宝空间图片 已跳过\r\n"))) {
                return false;
            }
            continue;
        }
        if (!say(job, head + text::gbk("  正在下载第:") + itemPart + text::gbk(" 个宝贝 描述图片 ") +
                          which + "\r\n") ||
            !job.checkpoint()) {
            return false;
        }
        std::string bytes = fetcher.descriptionPicture(address);
        if (!bytes.empty()) {
            if (!store(bytes)) {
                return false;
            }
            continue;
        }
        const std::string failed = head + text::gbk("  第:") + itemPart + text::gbk(" 个宝贝 描述图片 字节集为0 ");
        if (job.failurePolicy == 2) {
            text = text::replaceAll(text, "http://" + address, "", true);
            if (!say(job, failed + text::gbk("已经删除 ") + which + "\r\n")) {
                return false;
            }
        } else if (job.failurePolicy == 3) {
            if (!say(job, failed + text::gbk("正在重新下载 ") + which + "\r\n") || !job.checkpoint()) {
                return false;
            }
            bytes = fetcher.descriptionPictureAgain(address);
            if (!bytes.empty()) {
                if (!store(bytes)) {
                    return false;
                }
                continue;
            }
            text = text::replaceAll(text, "http://" + address, "", true);
            if (!say(job, failed + text::gbk("重新下载失败===已经删除图片 ") + which + "\r\n")) {
                return false;
            }
        }
    }
    return true;
}

// One of the two picture lists in the service's answer; `property` chooses the form of the
// reference written into the record.
struct PictureList {
    const char* list;   // "item_imgs" or "prop_imgs"
    const char* label;  // what the log calls them
    bool property;
};

std::string listPath(const PictureList& kind) { return std::string("item_get_response/item/") + kind.list; }

// Uses the same paths and count as downloadPictureList, so the plan matches what is asked for
// later. The second main picture is read from "item_get_response/item/item_imgs/@2/url".
void expectPictureList(const parsing::XmlDocument& answer, const PictureList& kind, PictureFetcher& fetcher) {
    const std::string list = listPath(kind);
    const int count = answer.childCount(list);
    for (int i = 1; i <= count; ++i) {
        fetcher.expectPicture(answer.getText(list + "/@" + n(i) + "/url"));
    }
}

bool downloadPictureList(const PictureJob& job, const parsing::XmlDocument& answer,
                         ItemRecord& record, const PictureList& kind, PictureFetcher& fetcher) {
    const std::string itemPart = n(job.item) + "/" + n(job.total);
    const std::string label = text::gbk(kind.label);
    if (!say(job, text::gbk("  开始下载 第：") + itemPart + text::gbk("  个宝贝   ") + label +
                      text::gbk("数据！\r\n"))) {
        return false;
    }
    const std::string list = listPath(kind);
    int count = answer.childCount(list);
    for (int i = 1; i <= count; ++i) {
        if (!say(job, text::gbk("  正在下载 第：") + n(i) + "/" + n(count) + text::gbk("  张 ") + label +
                          text::gbk("数据... \r\n"))) {
            return false;
        }
        const std::string entry = list + "/@" + n(i);
        std::string name = pictureName(record.title, record.itemId);
        record.pictures += kind.property
                               ? propertyPictureReference(name, answer.getText(entry + "/properties"),
                                                          job.outputFormat)
                               : mainPictureReference(name, i, job.outputFormat);
        std::string address = answer.getText(entry + "/url");
        const std::string which = label + " " + n(i) + "/" + n(count);
        const std::string failed = text::gbk("  第：") + itemPart + text::gbk("  个宝贝   ") + which;
        if (!job.checkpoint()) {
            return false;
        }
        std::string bytes = fetcher.picture(address);
        std::string missing;  // why the package lacks the picture, as the log says it
        if (bytes.empty()) {
            if (!job.checkpoint()) {
                return false;
            }
            bytes = fetcher.pictureAgain(address);
            if (bytes.empty()) {
                missing = which + text::gbk("  重新下载失败！");
                if (!say(job, failed + text::gbk("  重新下载失败！") + text::oneLineText(address) + "\r\n")) {
                    return false;
                }
            }
        }
        // Written also when nothing came: the file then exists with no bytes and keeps its place.
        const std::filesystem::path file = job.pictureFolder / (name + ".tbi");
        base::Status written = app::writeFileBytes(file, bytes, false);
        if (written.ok()) {
            job.pictureStored(file, bytes.size());
        } else {
            missing = which + text::gbk("  文件写入失败！") + written.reason();
            if (!say(job, failed + text::gbk("  文件写入失败！") + written.reason() + "\r\n")) {
                return false;
            }
        }
        if (!missing.empty()) {
            job.pictureMissing(missing);
        }
    }
    return say(job, text::gbk("  下载完毕 第：") + itemPart + text::gbk("  个宝贝   ") + label +
                        text::gbk("数据！\r\n"));
}

const PictureList kMainPictures{"item_imgs", "宝贝主图", false};
const PictureList kPropertyPictures{"prop_imgs", "销售属性图片", true};

// Both lists are taken and announced before the first picture is asked for, so that wireless
// requests can start while the image tags are still being handled.
bool descriptionPictures(const PictureJob& job, ItemRecord& record, parsing::RegexMatcher& matcher,
                         PictureFetcher& fetcher) {
    const std::vector<std::string> tags = passAddresses(kPasses[0], record.desc, matcher);
    const std::vector<std::string> wireless = passAddresses(kPasses[1], record.wireless_desc, matcher);
    expectPass(job, tags, fetcher);
    expectPass(job, wireless, fetcher);
    if (!runPass(job, kPasses[0], record, tags, fetcher)) {
        return false;
    }
    // The backgrounds are met in the description as the first pass left it, which the wireless
    // pass does not touch: known now, before the wireless pictures are fetched.
    const std::vector<std::string> backgrounds = passAddresses(kPasses[2], record.desc, matcher);
    // Announced last because their pass runs last. A background sharing its address with a stored
    // image tag is not met here: the first pass has already turned it into a file reference.
    expectPass(job, backgrounds, fetcher);
    return runPass(job, kPasses[1], record, wireless, fetcher) &&
           runPass(job, kPasses[2], record, backgrounds, fetcher);
}

}  // namespace

std::string localFileUrl(const std::filesystem::path& path) {
    return "file://" + text::percentEncode(path.native(), [](unsigned char byte) { return !keepInUrl(byte); });
}

std::string localFileReference(const std::filesystem::path& path, int outputFormat) {
    if (std::optional<std::string> text = app::exactPathText(path);
        text && (!app::isGbkFormat(outputFormat) || text::holdsOnlyGbk(*text))) {
        return *text;
    }
    return localFileUrl(path);
}

bool downloadDescriptionPictures(const PictureJob& job, ItemRecord& record,
                                 parsing::RegexMatcher& matcher) {
    PictureFetcher fetcher(job);
    return descriptionPictures(job, record, matcher, fetcher);
}

bool downloadMainPictures(const PictureJob& job, const parsing::XmlDocument& answer,
                          ItemRecord& record) {
    PictureFetcher fetcher(job);
    expectPictureList(answer, kMainPictures, fetcher);
    // Starts the list afresh, so this step must come before downloadPropertyPictures, which
    // appends.
    record.pictures.clear();
    return downloadPictureList(job, answer, record, kMainPictures, fetcher);
}

bool downloadPropertyPictures(const PictureJob& job, const parsing::XmlDocument& answer,
                              ItemRecord& record) {
    PictureFetcher fetcher(job);
    expectPictureList(answer, kPropertyPictures, fetcher);
    return downloadPictureList(job, answer, record, kPropertyPictures, fetcher);
}

bool downloadItemPictures(const PictureJob& job, const parsing::XmlDocument& answer, ItemRecord& record,
                          parsing::RegexMatcher& matcher) {
    // One fetcher serves all three steps, so main and property requests can fill free places while
    // the last description pictures are still awaited.
    PictureFetcher fetcher(job);
    expectPictureList(answer, kMainPictures, fetcher);
    expectPictureList(answer, kPropertyPictures, fetcher);
    if (job.descPictureMode != 0 && !descriptionPictures(job, record, matcher, fetcher)) {
        return false;
    }
    // Cleared after the descriptions, so a stop among them leaves the earlier references as they
    // were.
    record.pictures.clear();
    return downloadPictureList(job, answer, record, kMainPictures, fetcher) &&
           downloadPictureList(job, answer, record, kPropertyPictures, fetcher);
}

}  // namespace quillet::package
