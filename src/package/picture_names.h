#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillet::package {

// The millisecond time stamp of a picture name. Two pictures named in the same millisecond would
// get the same name and overwrite each other, so a stamp never repeats within the process: when
// the clock has not moved on, the last stamp + 1 is taken.
std::string nextPictureStamp();

// md5Hex of a fresh stamp followed by the item's title and ID: the name of a main or property
// picture (the file adds ".tbi").
std::string pictureName(std::string_view title, std::string_view itemId);

// The longest file name, in bytes of its native form, that the file system takes in `folder`.
std::size_t fileNameLimit(const std::filesystem::path& folder);

// The title without "/", "\", ".", "%", " ", ":" and control bytes; whatever it holds, the name never leads out
// of the folder it is made in (it is empty rather than a path of its own). A name whose native
// form is longer than `nameLimit` bytes is cut after its last whole character that fits.
std::string descriptionFolderName(std::string_view title, std::size_t nameLimit = 255);

}  // namespace quillet::package
