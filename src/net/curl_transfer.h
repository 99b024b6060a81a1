#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What the page and service engines share on top of libcurl: the address they hand to curl, the
// header list, the collection of a response with its size limits, and one easy handle's common
// settings.
namespace quillet::net {

// A response body larger than this is cut off and the exchange fails: an answer that size is no
// page, picture or record of ours, and holding it would only exhaust memory.
inline constexpr std::size_t kMaxResponseBodyBytes = 64u * 1024u * 1024u;

// The same for the header block of one response (curl already caps each single line).
inline constexpr std::size_t kMaxResponseHeaderBytes = 1024u * 1024u;

// Sets libcurl up for the process, once, from whichever thread comes first.
void initCurl();

// Whether any of the texts holds a control byte (0x00 to 0x1F, or DEL). Such a byte could end a
// header line and begin one of the sender's choosing, so no text that holds one goes into a
// request.
bool holdsControlByte(std::initializer_list<std::string_view> texts);

// The address curl is given: the scheme ("https://" when the address starts with it, ignoring
// case, otherwise "http://"), the lower-cased host, the port (80, or 443 for https, unless the
// address names one) and the path, all without the fragment. Blanks and bytes from 0x80 up are
// percent-encoded, so that a blank reaches the server as %20 and decodes to the same value there.
// Nothing when the address must not be sent: it holds a control byte or names a port outside 0 to
// 65535.
std::optional<std::string> transferAddress(std::string_view address);

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// Request header lines for curl, in the order they go out.
class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(list_); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    // Adds one line without its "\r\n"; false, and nothing added, when it holds a control byte.
    // "Name:" with nothing after the colon keeps curl from sending a header of its own by that
    // name.
    bool add(const std::string& line);

    // Adds every non-empty line of a "\r\n"-separated header text; false when a line is refused.
    bool addText(std::string_view text);

    // Whether a line names the header `name` (ASCII case ignored).
    bool has(std::string_view name) const;

    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// Body and header block of the last response of an exchange (the header block of a redirect is
// replaced by the one of the response it leads to).
struct ResponseCollector {
    std::string body;
    std::string headers;
    bool tooLarge = false;  // over a limit, or no memory for it: the exchange fails
};

// Settings both engines use on a fresh easy handle: the address, HTTP/1.1, only http and https
// (redirects included, http to https too), redirects followed, the path sent as it is, no proxy
// from the environment, and the collection of the response into `collector`. The collector must
// outlive the transfer.
bool prepareTransfer(CURL* handle, const std::string& url, ResponseCollector& collector);

// Whether the last response of a finished transfer had a 2xx status.
bool answeredSuccess(CURL* handle);

}  // namespace quillet::net
