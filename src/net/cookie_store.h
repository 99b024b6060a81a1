#pragma once

#include <curl/curl.h>

// The one cookie store of the process: cookies that a page response sets are sent with later
// page requests to the same host, from any thread.
namespace quillet::net {

// Lets the easy handle read from and write to the store.
bool attachCookieStore(CURL* handle);

// Forgets every stored cookie.
void clearCookieStore();

}  // namespace quillet::net
