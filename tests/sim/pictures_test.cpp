/*
 * Checks that the simulator serves pictures byte for byte as makePictureBytes rebuilds them from
 * the format, size and seed in the catalogue. The tests pick a picture there, fetch it and
 * compare, so no sample files are needed. Description pictures go through fetchService with their
 * matched address, main and property pictures through fetchPage with their url. Two tests also
 * cover addresses that must yield an HTML page instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/gbk_text.h"
#include "text/hex_bytes.h"
#include "net/page_request.h"
#include "net/service_request.h"
#include "support/simulator_fixture.h"

namespace quillet::sim {
namespace {

using quillet::testing::fetchPage;
using quillet::testing::fetchService;
using quillet::testing::SimulatorTest;

// Gives the first match in item order as a pointer to the element itself, not a copy, or null when
// no description uses the format, which callers must rule out before reading it.
const DescPictureFacts* findDescriptionPicture(const Catalogue& catalogue, PictureFormat format) {
    for (const ItemFacts& item : catalogue.items()) {
        for (const DescPictureFacts& described : item.descPictures) {
            if (described.picture.format == format) {
                return &described;
            }
        }
    }
    return nullptr;
}

struct FormatCase {
    PictureFormat format;
    const char* signature;  // the leading bytes in hexadecimal; empty for formats the tool does not know
    // Expected picture type; not compared when the signature is empty.
    const char* type;
};

class PictureFormats : public SimulatorTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PictureFormats, AreServedWithTheirSignatureAtARealisticSize) {
    const FormatCase& c = GetParam();
    const DescPictureFacts* described = findDescriptionPicture(catalogue(), c.format);
    ASSERT_NE(described, nullptr);
    const PictureFacts& picture = described->picture;
    // The tool requests the matched address with every "amp;" removed.
    std::string bytes = fetchService("http://" + text::replaceAll(described->matchedAddress, "amp;", ""));
    ASSERT_FALSE(bytes.empty()) << picture.url;
    EXPECT_EQ(bytes, makePictureBytes(picture.format, picture.size, picture.seed));
    EXPECT_GE(bytes.size(), 2000u);
    EXPECT_LE(bytes.size(), 700u * 1024u);
    // Ten bytes give twenty hex digits, enough for the longest signatures in the table, the
    // sixteen digits of Ico and Cur.
    const std::string hex = text::bytesToHex(bytes.substr(0, 10), true);
    if (*c.signature != '\0') {
        EXPECT_TRUE(hex.starts_with(c.signature)) << hex;
        EXPECT_EQ(picture.type, c.type);
    } else {
        // An unknown format gets its type from its first five bytes: 3C 73 76 67 20 would give
        // 3C73766720.JPG.
        EXPECT_EQ(picture.type, hex.substr(0, 10) + ".JPG");
    }
}

// Webp has the same signature as Ani, so its expected type is ani too. Psd, Avif and Svg leave the
// signature empty to reach the branch for unknown formats.
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureFormats,
    ::testing::Values(FormatCase{PictureFormat::Jpeg, "FFD8", "jpg"}, FormatCase{PictureFormat::Tga, "0000020000", "tga"},
                      FormatCase{PictureFormat::TgaVariant, "0000100000", "tga"},
                      FormatCase{PictureFormat::Gif89, "474946383961", "gif"},
                      FormatCase{PictureFormat::Gif87, "474946383761", "gif"},
                      FormatCase{PictureFormat::Png, "89504E47", "png"}, FormatCase{PictureFormat::Bmp, "424D", "bmp"},
                      FormatCase{PictureFormat::Pcx, "0A", "pcx"}, FormatCase{PictureFormat::TiffMotorola, "4D4D", "tiff"},
                      FormatCase{PictureFormat::TiffIntel, "4949", "tiff"},
                      FormatCase{PictureFormat::Ico, "0000010001002020", "ico"},
                      FormatCase{PictureFormat::IcoVariant, "00001001002020", "ico"},
                      FormatCase{PictureFormat::Cur, "0000020001002020", "cur"},
                      FormatCase{PictureFormat::Iff, "464F524D", "iff"}, FormatCase{PictureFormat::Ani, "52494646", "ani"},
                      FormatCase{PictureFormat::Webp, "52494646", "ani"}, FormatCase{PictureFormat::Psd, "", ""},
                      FormatCase{PictureFormat::Avif, "", ""}, FormatCase{PictureFormat::Svg, "", ""}));

TEST_F(SimulatorTest, MainAndPropertyPicturesComeFromTheirAddresses) {
    int checked = 0;
    for (const ItemFacts& item : catalogue().items()) {
        // Skipping items without property pictures keeps the front() call below valid; after three
        // checks the remaining items are passed over.
        if (item.propertyPictures.empty() || checked == 3) {
            continue;
        }
        ++checked;
        const PictureFacts& main = item.mainPictures.back();
        EXPECT_EQ(fetchPage(main.url), makePictureBytes(main.format, main.size, main.seed));
        const PictureFacts& property = item.propertyPictures.front().picture;
        EXPECT_EQ(fetchPage(property.url), makePictureBytes(property.format, property.size, property.seed));
    }
    // Fails when fewer than three items have property pictures, so the test can't pass without
    // comparing anything.
    EXPECT_EQ(checked, 3);
}

TEST_F(SimulatorTest, AForeignPictureWantsItsQueryWithoutTheEntity) {
    const DescPictureFacts* withQuery = nullptr;
    for (const ItemFacts& item : catalogue().items()) {
        for (const DescPictureFacts& described : item.descPictures) {
            if (!described.picture.query.empty() && withQuery == nullptr) {
                withQuery = &described;
            }
        }
    }
    ASSERT_NE(withQuery, nullptr);
    EXPECT_FALSE(withQuery->picture.marketplaceHost);
    // Dropping "amp;" turns a query such as a=1&amp;b=2 into a=1&b=2, the form that gets the
    // picture.
    const std::string right = fetchService("http://" + text::replaceAll(withQuery->matchedAddress, "amp;", ""));
    EXPECT_EQ(right.size(), makePictureBytes(withQuery->picture.format, withQuery->picture.size,
                                             withQuery->picture.seed).size());
    const std::string wrong = fetchService("http://" + withQuery->matchedAddress);
    EXPECT_NE(wrong.find("<html>"), std::string::npos) << "the address with &amp; in it is no picture";
}

TEST_F(SimulatorTest, AnUnknownPictureIsANotFoundPage) {
    // fetchPage hands back the body of the error page rather than an empty string, so the page is
    // recognised by how it starts.
    std::string bytes = fetchPage("http://" + simulator().hosts().pictureHost + "/imgextra/i1/nothing.jpg");
    EXPECT_TRUE(bytes.starts_with("<!DOCTYPE html>"));
}

}  // namespace
}  // namespace quillet::sim
