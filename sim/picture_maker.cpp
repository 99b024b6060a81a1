/*
 * Makes synthetic picture files: a format's signature and leading header fields, then
 * pseudo-random bytes up to the wanted length. makePictureBytes seeds one generator and hands it
 * to the helper or case for the format, and since nothing else varies, equal arguments give equal
 * bytes. The other functions describe the same formats: their list, their address extension, a
 * plausible size and the type name the tool should report. Extension and type name are separate
 * tables that differ on purpose, so a new format needs an entry in each of them.
 */
#include "sim/picture_maker.h"

#include <algorithm>

#include "text/hex_bytes.h"
#include "sim/sim_random.h"

namespace quillet::sim {
namespace {

// Appends the low `width` bytes of the value, lowest first, and drops the higher ones: 54 in four
// bytes becomes 36 00 00 00. The width may be at most 4, as a shift by 32 bits or more is
// undefined for this type.
void putLittle(std::string& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// The same with the highest byte first: 750 is 0x2EE, so four bytes give 00 00 02 EE.
void putBig(std::string& bytes, std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Fills up to `size` bytes with the generator's bytes (pixel data of no particular picture).
void fill(std::string& bytes, std::size_t size, SimRandom& random) {
    // `size` is the length of the whole string, header included, so callers write their header
    // first and a string already that long stays as it is. One draw serves eight bytes here;
    // changing that would change the pictures made from a given seed.
    while (bytes.size() + 8 <= size) {
        std::uint64_t word = random.next();
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
        }
    }
    // At most seven bytes are left, each with a draw of its own.
    while (bytes.size() < size) {
        bytes.push_back(static_cast<char>(random.next() & 0xFF));
    }
}

// An uncompressed bottom-up bitmap of w x h pixels, 24 bits each, rows padded to four bytes.
std::string bitmap(std::size_t size, SimRandom& random) {
    std::uint32_t width = 320;
    // 320 pixels make 960 bytes, already a multiple of four, so the rows need no padding. Another
    // width might.
    std::uint32_t rowBytes = width * 3;
    // Whole rows only, and at least one: a size of 100,000 gives 104 rows, 99,840 pixel bytes and
    // a file of 99,894 bytes.
    std::uint32_t height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(size / rowBytes));
    std::uint32_t pixelBytes = rowBytes * height;
    std::string bytes = "BM";
    // The file header is 14 bytes long: "BM", the file's length, a reserved zero and the offset of
    // the pixels. With the 40-byte information header after it, the pixels begin at 54.
    putLittle(bytes, 54 + pixelBytes, 4);
    putLittle(bytes, 0, 4);
    putLittle(bytes, 54, 4);
    putLittle(bytes, 40, 4);
    putLittle(bytes, width, 4);
    putLittle(bytes, height, 4);
    // One colour plane, 24 bits a pixel, no compression, then the length of the pixel data.
    putLittle(bytes, 1, 2);
    putLittle(bytes, 24, 2);
    putLittle(bytes, 0, 4);
    putLittle(bytes, pixelBytes, 4);
    putLittle(bytes, 2835, 4);
    putLittle(bytes, 2835, 4);
    putLittle(bytes, 0, 4);
    putLittle(bytes, 0, 4);
    fill(bytes, 54 + pixelBytes, random);
    return bytes;
}

// An uncompressed true-colour targa (image type 2), or the same header with image type 16.
std::string targa(std::size_t size, bool variant, SimRandom& random) {
    std::uint32_t width = 256;
    // Rows of 768 bytes, rounded down, with at least one: a size of 100,000 gives 130 rows and,
    // with the 18-byte header, 99,858 bytes.
    std::uint32_t height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(size / (width * 3)));
    std::string bytes;
    bytes.push_back('\0');
    bytes.push_back('\0');
    bytes.push_back(variant ? '\x10' : '\x02');
    // No colour map, so its start, length and entry depth are all zero; the image origin follows,
    // also zero.
    putLittle(bytes, 0, 4);
    bytes.push_back('\0');
    putLittle(bytes, 0, 2);
    putLittle(bytes, 0, 2);
    putLittle(bytes, width, 2);
    putLittle(bytes, height, 2);
    // 24 bits a pixel, then the descriptor byte whose set bit puts the first row at the top.
    bytes.push_back('\x18');
    bytes.push_back('\x20');
    fill(bytes, 18 + width * height * 3, random);
    return bytes;
}

// An icon or cursor directory of one 32 x 32 entry followed by its image.
std::string iconFile(PictureFormat format, std::size_t size, SimRandom& random) {
    std::string bytes;
    if (format == PictureFormat::IcoVariant) {
        bytes.assign("\x00\x00\x10\x01\x00\x20\x20", 7);
    } else {
        bytes.assign("\x00\x00", 2);
        // This field alone tells the two kinds apart: 1 for an icon, 2 for a cursor. The count of
        // one entry follows.
        putLittle(bytes, format == PictureFormat::Cur ? 2 : 1, 2);
        putLittle(bytes, 1, 2);
        bytes.append("\x20\x20", 2);
    }
    bytes.append("\x00\x00", 2);
    putLittle(bytes, 1, 2);
    putLittle(bytes, 32, 2);
    // The length of the image and where it starts. For Ico and Cur the 6-byte directory header and
    // its 16-byte entry end at 22, so a 4,286-byte file holds a 4,264-byte image. The subtraction
    // is unsigned, so `size` must not be below 22.
    putLittle(bytes, static_cast<std::uint32_t>(size - 22), 4);
    putLittle(bytes, 22, 4);
    fill(bytes, size, random);
    return bytes;
}

std::string svg(std::size_t size, SimRandom& random) {
    std::string bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"750\" height=\"400\">\n";
    // A circle takes at most 50 bytes and the closing tag 7, so stopping 80 short keeps the text
    // below `size`, as long as `size` has room for the opening lines. The length is therefore near
    // the wanted one, not equal to it.
    while (bytes.size() + 80 < size) {
        bytes += "<circle cx=\"" + std::to_string(random.range(0, 750)) + "\" cy=\"" +
                 std::to_string(random.range(0, 400)) + "\" r=\"" + std::to_string(random.range(2, 60)) +
                 "\" fill=\"#" + random.text("0123456789abcdef", 6) + "\"/>\n";
    }
    return bytes + "</svg>\n";
}

}  // namespace

const std::vector<PictureFormat>& allPictureFormats() {
    static const std::vector<PictureFormat> formats{
        PictureFormat::Jpeg, PictureFormat::Png,         PictureFormat::Gif89,   PictureFormat::Gif87,
        PictureFormat::Bmp,  PictureFormat::Pcx,         PictureFormat::TiffMotorola,
        PictureFormat::TiffIntel,                        PictureFormat::Ico,     PictureFormat::IcoVariant,
        PictureFormat::Cur,  PictureFormat::Tga,         PictureFormat::TgaVariant,
        PictureFormat::Iff,  PictureFormat::Ani,         PictureFormat::Webp,    PictureFormat::Psd,
        PictureFormat::Avif, PictureFormat::Svg,
    };
    return formats;
}

// Forms of one format share an extension. It serves for addresses only: a TIFF is "tif" here but
// "tiff" in expectedPictureType, and a WebP keeps its own name here but not there.
std::string_view pictureExtension(PictureFormat format) {
    switch (format) {
        case PictureFormat::Jpeg: return "jpg";
        case PictureFormat::Png: return "png";
        case PictureFormat::Gif89:
        case PictureFormat::Gif87: return "gif";
        case PictureFormat::Bmp: return "bmp";
        case PictureFormat::Pcx: return "pcx";
        case PictureFormat::TiffMotorola:
        case PictureFormat::TiffIntel: return "tif";
        case PictureFormat::Ico:
        case PictureFormat::IcoVariant: return "ico";
        case PictureFormat::Cur: return "cur";
        case PictureFormat::Tga:
        case PictureFormat::TgaVariant: return "tga";
        case PictureFormat::Iff: return "iff";
        case PictureFormat::Ani: return "ani";
        case PictureFormat::Webp: return "webp";
        case PictureFormat::Psd: return "psd";
        case PictureFormat::Avif: return "avif";
        case PictureFormat::Svg: return "svg";
    }
    return "jpg";
}

std::size_t typicalPictureSize(PictureFormat format, std::uint64_t draw) {
    // Both ends can be drawn. For Jpeg, draw 0 gives 18,432, draw 145,408 gives 163,840, and
    // 145,409 starts again at 18,432.
    auto between = [draw](std::size_t low, std::size_t high) { return low + draw % (high - low + 1); };
    switch (format) {
        case PictureFormat::Jpeg: return between(18 * 1024, 160 * 1024);
        case PictureFormat::Png: return between(30 * 1024, 260 * 1024);
        case PictureFormat::Gif89:
        case PictureFormat::Gif87: return between(3 * 1024, 60 * 1024);
        case PictureFormat::Bmp: return between(60 * 1024, 300 * 1024);
        case PictureFormat::Pcx: return between(20 * 1024, 90 * 1024);
        case PictureFormat::TiffMotorola:
        case PictureFormat::TiffIntel: return between(80 * 1024, 400 * 1024);
        case PictureFormat::Ico:
        case PictureFormat::IcoVariant:
        // Icons and cursors have one fixed size, whatever the draw.
        case PictureFormat::Cur: return 4286;
        case PictureFormat::Tga:
        case PictureFormat::TgaVariant: return between(40 * 1024, 200 * 1024);
        case PictureFormat::Iff: return between(20 * 1024, 100 * 1024);
        case PictureFormat::Ani: return between(8 * 1024, 40 * 1024);
        case PictureFormat::Webp: return between(10 * 1024, 90 * 1024);
        case PictureFormat::Psd: return between(150 * 1024, 600 * 1024);
        case PictureFormat::Avif: return between(8 * 1024, 60 * 1024);
        case PictureFormat::Svg: return between(2 * 1024, 20 * 1024);
    }
    return 40 * 1024;
}

// Several cases subtract a trailer or header length from the unsigned `size`, so it must be larger
// than the format's fixed parts; the sizes from typicalPictureSize are. A value outside the enum
// falls through to an empty string.
std::string makePictureBytes(PictureFormat format, std::size_t size, std::uint64_t seed) {
    SimRandom random(seed);
    std::string bytes;
    switch (format) {
        case PictureFormat::Jpeg:
            // The length is given because the literal holds zero bytes; without it the copy would
            // end at the first one. The other binary headers here do the same.
            bytes.assign("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00", 20);
            // Two bytes are kept back for the end-of-image marker, so the total comes to exactly
            // `size`.
            fill(bytes, size - 2, random);
            bytes.append("\xFF\xD9", 2);
            return bytes;
        case PictureFormat::Png:
            bytes.assign("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
            // PNG stores width and height with the high byte first, unlike most of the other
            // formats here.
            putBig(bytes, 750, 4);
            putBig(bytes, 750, 4);
            bytes.append("\x08\x06\x00\x00\x00", 5);
            // Leaves room for the closing IEND chunk: a zero length, the name and the checksum,
            // four bytes each.
            fill(bytes, size - 12, random);
            bytes.append("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12);
            return bytes;
        case PictureFormat::Gif89:
        case PictureFormat::Gif87:
            bytes = format == PictureFormat::Gif89 ? "GIF89a" : "GIF87a";
            putLittle(bytes, 400, 2);
            putLittle(bytes, 300, 2);
            bytes.append("\xF7\x00\x00", 3);
            fill(bytes, size - 1, random);
            bytes.push_back(';');
            return bytes;
        case PictureFormat::Bmp: return bitmap(size, random);
        case PictureFormat::Pcx:
            bytes.assign("\x0A\x05\x01\x08", 4);
            putLittle(bytes, 0, 4);
            // The window's last column and row, counted from 0, so the picture is 640 x 480.
            putLittle(bytes, 639, 2);
            putLittle(bytes, 479, 2);
            fill(bytes, size, random);
            return bytes;
        case PictureFormat::TiffMotorola:
            bytes.assign("MM\x00\x2A\x00\x00\x00\x08", 8);
            fill(bytes, size, random);
            return bytes;
        case PictureFormat::TiffIntel:
            // The same header as the Motorola form with each number's bytes reversed: the mark 42,
            // then the offset 8 of the first directory.
            bytes.assign("II\x2A\x00\x08\x00\x00\x00", 8);
            fill(bytes, size, random);
            return bytes;
        case PictureFormat::Ico:
        case PictureFormat::IcoVariant:
        case PictureFormat::Cur: return iconFile(format, size, random);
        case PictureFormat::Tga:
        case PictureFormat::TgaVariant: return targa(size, format == PictureFormat::TgaVariant, random);
        case PictureFormat::Iff:
            bytes = "FORM";
            // The length counts what follows it, so the 8 bytes of "FORM" and the length itself
            // are left out: 100 bytes in all are stored as 92. IFF wants the high byte first, RIFF
            // below the low byte.
            putBig(bytes, static_cast<std::uint32_t>(size - 8), 4);
            bytes += "ILBMBMHD";
            fill(bytes, size, random);
            return bytes;
        case PictureFormat::Ani:
        case PictureFormat::Webp:
            bytes = "RIFF";
            putLittle(bytes, static_cast<std::uint32_t>(size - 8), 4);
            // Both formats share the RIFF start and differ only from the ninth byte on.
            bytes += format == PictureFormat::Ani ? "ACONanih" : "WEBPVP8 ";
            fill(bytes, size, random);
            return bytes;
        case PictureFormat::Psd:
            bytes.assign("8BPS\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03", 14);
            fill(bytes, size, random);
            return bytes;
        case PictureFormat::Avif:
            // The literal is split because a hex escape takes in each hex digit after it: "\x1C"
            // directly before the "f" of "ftyp" would be read as one longer escape, and the "a" of
            // "avif" has the same effect. 0x1C is 28, the length of this whole box.
            bytes.assign("\x00\x00\x00\x1C" "ftypavif\x00\x00\x00\x00" "avifmif1miaf", 28);
            fill(bytes, size, random);
            return bytes;
        case PictureFormat::Svg: return svg(size, random);
    }
    return bytes;
}

std::string expectedPictureType(PictureFormat format, std::string_view bytes) {
    switch (format) {
        case PictureFormat::Jpeg: return "jpg";
        case PictureFormat::Tga:
        case PictureFormat::TgaVariant: return "tga";
        case PictureFormat::Gif89:
        case PictureFormat::Gif87: return "gif";
        case PictureFormat::Png: return "png";
        case PictureFormat::Bmp: return "bmp";
        case PictureFormat::Pcx: return "pcx";
        case PictureFormat::TiffMotorola:
        case PictureFormat::TiffIntel: return "tiff";
        case PictureFormat::Ico:
        case PictureFormat::IcoVariant: return "ico";
        case PictureFormat::Cur: return "cur";
        case PictureFormat::Iff: return "iff";
        case PictureFormat::Ani:
        // A WebP is expected as "ani", since the tool takes the RIFF start as the sign of that
        // type.
        case PictureFormat::Webp: return "ani";
        case PictureFormat::Psd:
        case PictureFormat::Avif:
        case PictureFormat::Svg: break;
    }
    // Psd, Avif and Svg end up here. A Psd starts with "8BPS" and a zero byte, which gives
    // "3842505300.JPG"; input shorter than five bytes is used whole.
    return text::bytesToHex(bytes.substr(0, 5), true) + ".JPG";
}

}  // namespace quillet::sim
