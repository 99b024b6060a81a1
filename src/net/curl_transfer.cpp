/*
 * Provides the common parts of an HTTP transfer with libcurl: the global start, the address in the
 * form to send, the request header list, the handle's options and the check of the answer. During
 * a transfer the two callbacks fill the ResponseCollector given to prepareTransfer, which must
 * therefore outlive the transfer. Either callback ends the transfer and sets tooLarge when a limit
 * would be passed or memory runs out.
 */
#include "net/curl_transfer.h"

#include <mutex>
#include <new>

#include "text/address_codec.h"
#include "text/gbk_text.h"
#include "text/percent_encoding.h"

namespace quillet::net {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // findText counts from 1, so a match at the very start is 1. Cutting the text to the prefix's
    // length first keeps the search from running through the rest.
    return text.size() >= prefix.size() && text::findText(text.substr(0, prefix.size()), prefix, 1, true) == 1;
}

bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// "%" is not picked, so a "%20" already in the path does not have its percent sign escaped again.
bool needsEncoding(unsigned char byte) { return byte == ' ' || byte >= 0x80; }

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* collector = static_cast<ResponseCollector*>(context);
    std::size_t length = size * count;
    // Checked before the append, so the body never grows past the limit.
    if (collector->body.size() + length > kMaxResponseBodyBytes) {
        collector->tooLarge = true;
        // A return value other than the length received makes libcurl end the transfer with an
        // error.
        return CURL_WRITEFUNC_ERROR;
    }
    // An exception must not pass through libcurl's C code, so it is turned into an error return
    // here.
    try {
        collector->body.append(data, length);
    } catch (const std::bad_alloc&) {
        collector->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* collector = static_cast<ResponseCollector*>(context);
    std::size_t length = size * count;
    std::string_view line(data, length);
    // A status line opens the block of a new response (after a redirect or an interim answer).
    if (line.starts_with("HTTP/")) {
        // After a 302 followed by a 200 only the headers of the 200 remain, and the size limit
        // below applies to each block on its own.
        collector->headers.clear();
    }
    if (collector->headers.size() + length > kMaxResponseHeaderBytes) {
        collector->tooLarge = true;
        return 0;
    }
    try {
        collector->headers.append(line);
    } catch (const std::bad_alloc&) {
        collector->tooLarge = true;
        return 0;
    }
    return length;
}

}  // namespace

void initCurl() {
    static std::once_flag once;
    // Threads that come while the first is still in here wait until the start is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool holdsControlByte(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
        for (char c : text) {
            if (isControlByte(static_cast<unsigned char>(c))) {
                return true;
            }
        }
    }
    return false;
}

// The result spells out the scheme in lower case and the port, even where the input leaves the
// port to the default. Control bytes or an invalid port give nullopt.
std::optional<std::string> transferAddress(std::string_view whole) {
    if (holdsControlByte({whole})) {
        return std::nullopt;
    }
    std::string_view address = text::addressWithoutFragment(whole);
    bool secure = startsWithIgnoringCase(address, "https://");
    std::string plain(address);
    if (secure) {
        // The helpers below are given the http form in both cases; `secure` keeps the real scheme
        // for the default port and the result. 8 and 7 are the lengths of the two prefixes.
        plain = "http://" + plain.substr(8);
    } else if (startsWithIgnoringCase(address, "http://")) {
        plain = "http://" + plain.substr(7);
    }
    std::string host = text::addressHost(plain);
    bool namesPort = text::findText(text::addressHost(plain, true), ":") != -1;
    // Without a named port the default comes from `secure`, since `plain` no longer tells the two
    // schemes apart.
    std::int32_t port = namesPort ? text::addressPort(plain) : (secure ? 443 : 80);
    if (port == text::kInvalidPort) {
        return std::nullopt;
    }
    return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
           text::percentEncode(text::addressPath(plain), needsEncoding);
}

bool HeaderList::add(const std::string& line) {
    // A CR or LF inside a line would start another header line in the request. A tab is refused as
    // well.
    if (holdsControlByte({line})) {
        return false;
    }
    // On failure curl_slist_append returns null and leaves the old list alone, so the result is
    // checked before list_ is overwritten.
    curl_slist* extended = curl_slist_append(list_, line.c_str());
    if (extended == nullptr) {
        return false;
    }
    list_ = extended;
    return true;
}

bool HeaderList::addText(std::string_view text) {
    for (const std::string& line : text::splitText(text, "\r\n")) {
        // Empty pieces, such as the one after a closing line break, are skipped. On a failure the
        // lines added before it stay in the list.
        if (!line.empty() && !add(line)) {
            return false;
        }
    }
    return true;
}

bool HeaderList::has(std::string_view name) const {
    for (const curl_slist* item = list_; item != nullptr; item = item->next) {
        std::string_view line(item->data);
        // The size test keeps the index in range, and the colon must follow the name directly:
        // "Accept" does not match "Accept-Language: x".
        if (line.size() > name.size() && line[name.size()] == ':' &&
            text::findText(line.substr(0, name.size()), name, 1, true) == 1) {
            return true;
        }
    }
    return false;
}

bool prepareTransfer(CURL* handle, const std::string& url, ResponseCollector& collector) {
    // Only these three options decide the result. libcurl copies the strings, so `url` need not
    // outlive the call.
    bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // The cookie and header harvest reads HTTP/1.1 header names as the server writes them.
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 30L);
    // Keeps libcurl from resolving "/../" and "/./" in the path before sending it.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals, which affect the whole process and do not suit transfers
    // on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collector);
    return ok;
}

bool answeredSuccess(CURL* handle) {
    // The code stays 0 when no response came, which counts as no success.
    long status = 0;
    return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
           status <= 299;
}

}  // namespace quillet::net
