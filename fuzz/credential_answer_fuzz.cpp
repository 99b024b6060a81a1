// The configuration service's answer from arbitrary bytes (the user identity is the text before
// the first line feed), and credentials made of arbitrary texts enciphered into an answer and
// read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "itemapi/credential_pool.h"
#include "itemapi/rc4.h"
#include "text/hex_bytes.h"

namespace {

// Names the broken expectation's line before the fuzzer reports the input.
void require(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "expectation of line %d failed\n", line);
        std::abort();
    }
}

// Keys and secrets are ASCII: a byte of a double-byte character next to the "." would hide it.
std::string asciiPart(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        c = static_cast<char>(c & 0x7F);
        if (c != '.') {
            text.push_back(c);
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::itemapi;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t feed = bytes.find('\n');
    std::string_view identity = bytes.substr(0, feed);
    std::string_view rest = feed == std::string_view::npos ? std::string_view() : bytes.substr(feed + 1);

    (void)readCredentialAnswer(rest, identity);

        if (identity.empty()) {
        return 0;  // no key to encipher with
    }
    // Keys and secrets cut from the rest at "." and "," bytes.
    std::vector<Credential> written;
    std::string answer;
    std::size_t at = 0;
    while (at <= rest.size() && written.size() < 64) {
        std::size_t dot = rest.find('.', at);
        if (dot == std::string_view::npos) {
            break;
        }
        std::size_t comma = rest.find(',', dot + 1);
        std::size_t end = comma == std::string_view::npos ? rest.size() : comma;
        Credential credential{asciiPart(rest.substr(at, dot - at)), asciiPart(rest.substr(dot + 1, end - dot - 1))};
        const std::string& secret = credential.appSecret;
        at = end + 1;
        if (secret.empty()) {
            continue;  // "key." reads as one part, which is no credential
        }
        answer += quillet::text::bytesToHex(rc4(identity, credential.appKey + "." + credential.appSecret)) + ",";
        written.push_back(std::move(credential));
    }
    if (written.size() % 2 == 1) {
        answer += "\r\n";
    }
    CredentialPool back = readCredentialAnswer(answer, identity);
    require(back.size() == written.size(), __LINE__);
    for (std::size_t i = 0; i < written.size(); ++i) {
        require(back.at(i).appKey == written[i].appKey && back.at(i).appSecret == written[i].appSecret, __LINE__);
    }
    return 0;
}
