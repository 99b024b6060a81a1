#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "net/cancellation.h"
#include "package/item_record.h"

namespace quillet::parsing {
class RegexMatcher;
class XmlDocument;
}  // namespace quillet::parsing

// Downloading an item's pictures into the package's picture folder and pointing its descriptions
// at the local copies.
namespace quillet::package {

// What the picture steps of one item need from the worker and the run.
struct PictureJob {
    int worker = 1;
    int item = 1;
    int total = 1;
    std::filesystem::path pictureFolder;  // absolute, without a trailing "/"
    int descPictureMode = 1;    // 0 none, 1 all, 2 only addresses holding "taobao"
    int failurePolicy = 1;      // 1 keep, 2 remove, 3 fetch again then remove; others act as 1
    int outputFormat = 5;
    std::int32_t pageTimeoutSeconds = 0;
    std::int32_t serviceTimeoutSeconds = 0;
    // How many of the item's picture requests may be under way at once; 1 makes them one after
    // another.
    int picturesAtOnce = 1;
    // The worker's pause point: false when the run was stopped and the worker must leave.
    std::function<bool()> checkpoint = [] { return true; };
    // Appends one entry (the date-time text is added by the log) to the operation log.
    std::function<void(std::string_view)> log = [](std::string_view) {};
    // Ends a waiting request early (the run was stopped).
    net::Cancellation cancelled;
    // Told for every main or property picture the package lacks: it did not come on its retry
    // either, or its file could not be written. The reason is the log's ("宝贝主图 2/5  重新下载失败！").
    std::function<void(const std::string& reason)> pictureMissing = [](const std::string&) {};
    // Told of every picture file written for the item, with its size.
    std::function<void(const std::filesystem::path&, std::uint64_t)> pictureStored =
        [](const std::filesystem::path&, std::uint64_t) {};
};

// Each returns false when a pause point said stop; the record is then left half done. A picture
// is only what a 2xx answer brings; a main or property picture that does not come is asked for
// once more. A description picture met again in the item is not fetched again: it is stored and
// referred to as its first answer (or retry) gave it.
bool downloadDescriptionPictures(const PictureJob& job, ItemRecord& record,
                                 parsing::RegexMatcher& matcher);
bool downloadMainPictures(const PictureJob& job, const parsing::XmlDocument& answer,
                          ItemRecord& record);
bool downloadPropertyPictures(const PictureJob& job, const parsing::XmlDocument& answer,
                              ItemRecord& record);
// All three for one item, in that order (the description pictures unless the mode says none), with
// up to `job.picturesAtOnce` of its picture requests under way at once; logs, files and
// references are those of the three one after another.
bool downloadItemPictures(const PictureJob& job, const parsing::XmlDocument& answer, ItemRecord& record,
                          parsing::RegexMatcher& matcher);

// "file://" + the percent-encoded path: how the description refers to a local file.
std::string localFileUrl(const std::filesystem::path& path);
// How the wireless description of a package in `outputFormat` refers to a local file: its path as
// text, or the file URL when the package's file cannot hold the path (a GBK text with "?" in it
// would name no file).
std::string localFileReference(const std::filesystem::path& path, int outputFormat);

}  // namespace quillet::package
