#pragma once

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

// The title without "/", "\", ".", "%", " " and ":"; whatever it holds, the name never leads out
// of the folder it is made in (it is empty rather than a path of its own).
std::string descriptionFolderName(std::string_view title);

}  // namespace quillet::package
