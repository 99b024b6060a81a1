#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::sim {

// The picture formats the picture servers hand out: every signature of the tool's picture-type
// table (some in two forms) and a few formats the table does not know.
enum class PictureFormat {
    Jpeg,
    Png,
    Gif89,
    Gif87,
    Bmp,
    Pcx,
    TiffMotorola,
    TiffIntel,
    Ico,
    IcoVariant,
    Cur,
    Tga,
    TgaVariant,
    Iff,
    Ani,
    Webp,
    Psd,
    Avif,
    Svg,
};

// Every format, in the order above.
const std::vector<PictureFormat>& allPictureFormats();

// The file extension the picture's address ends in ("jpg", "png", ...).
std::string_view pictureExtension(PictureFormat format);

// The bytes of a picture of that format, close to `size` bytes long (formats whose size follows
// from their dimensions round it), the same for the same arguments.
std::string makePictureBytes(PictureFormat format, std::size_t size, std::uint64_t seed);

// A size in bytes such a picture typically has, drawn from `draw` (any number).
std::size_t typicalPictureSize(PictureFormat format, std::uint64_t draw);

// The type the tool gives such a picture: the type text its signature stands for, or for a format
// the tool does not know the picture's first five bytes in upper-case hexadecimal and ".JPG".
std::string expectedPictureType(PictureFormat format, std::string_view bytes);

}  // namespace quillet::sim
