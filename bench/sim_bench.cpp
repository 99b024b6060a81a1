// How many requests per second the simulator answers on loopback with no latency and no
// faults, each on a fresh connection as the tool's request engines make them. Prints each role
// alone, a mix like a data-package run, the same mix through the page request engine, and ends
// with the mix's figure alone on the last line: "sim: N".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "itemapi/item_record_fetch.h"
#include "net/page_request.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillet::sim::Catalogue;
using quillet::sim::Simulator;

constexpr int kClients = 8;
// Length of one measurement; main takes eight of them, so the bench runs for about 20 seconds.
constexpr auto kPhase = std::chrono::milliseconds(2500);

struct Request {
    std::string host;
    std::string target;
    std::string body;  // POST when not empty
};

// Both rates count successful exchanges only; failed ones appear in failures alone.
struct Figure {
    double perSecond = 0;
    double megabytesPerSecond = 0;
    long failures = 0;
};

// One exchange on a fresh connection; the number of bytes received, or -1 when the answer was
// not a 200.
long exchange(int port, const Request& r) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // With "Connection: close" the server ends the connection after its answer, so the loop below
    // can read to the end of the stream without looking at the answer's length.
    std::string text = (r.body.empty() ? "GET " : "POST ") + r.target + " HTTP/1.1\r\nHost: " + r.host +
                       "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\nConnection: close\r\n";
    if (!r.body.empty()) {
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(r.body.size()) +
                "\r\n";
    }
    text += "\r\n" + r.body;
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string head;
    char buffer[65536];
    long total = 0;
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        // The status line may arrive in pieces. "HTTP/1.1 200" has 12 characters, so bytes are
        // kept until at least that many are there: a first piece of 5 and a second of 1000 leave 5
        // + 12 = 17, enough for the test at the end.
        if (head.size() < 12) {
            head.append(buffer, static_cast<std::size_t>(std::min<ssize_t>(got, 12)));
        }
        // Counts everything received, the header lines included.
        total += got;
    }
    ::close(fd);
    return head.starts_with("HTTP/1.1 200") ? total : -1;
}

// Keeps kClients threads calling exchangeOne with indexes below count until kPhase is over, then
// turns the shared counters into rates. exchangeOne runs on several threads at once and must
// return the bytes received, or a negative number for a failure. count must not be zero, as the
// index is taken modulo count.
template <typename Exchange>
Figure measure(std::size_t count, Exchange exchangeOne) {
    std::atomic<long> done{0};
    std::atomic<long> bytes{0};
    std::atomic<long> failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Thread c starts at request c and steps by the number of threads, so the threads
            // begin on different requests. With 20 requests thread 3 takes 3, 11, 19 and then 27 %
            // 20 = 7. The stop flag is looked at between exchanges, so one under way is finished
            // and counted.
            for (std::size_t i = static_cast<std::size_t>(c); !stop.load(); i += kClients) {
                long got = exchangeOne(i % count);
                if (got < 0) {
                    ++failures;
                } else {
                    ++done;
                    bytes += got;
                }
            }
        });
    }
    std::this_thread::sleep_for(kPhase);
    stop = true;
    for (std::thread& client : clients) {
        client.join();
    }
    // Read after the joins, so that the exchanges finished after the stop signal are matched by
    // the time they took.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return Figure{done / seconds, bytes / seconds / 1e6, failures.load()};
}

Figure measureRaw(int port, const std::vector<Request>& requests) {
    return measure(requests.size(), [&](std::size_t i) { return exchange(port, requests[i]); });
}

void print(const char* name, const Figure& f) {
    std::printf("%-34s %9.0f requests/s %8.1f MB/s %6ld failed\n", name, f.perSecond, f.megabytesPerSecond, f.failures);
}

std::string hostOf(const std::string& url) {
    std::string rest = url.substr(7);
    return rest.substr(0, rest.find('/'));
}

// The counterpart of hostOf, from the first slash on with the query included: "/x?y=1" for the
// same address. A slash after the host is required, since substr throws when find comes back
// without a position.
std::string targetOf(const std::string& url) {
    std::string rest = url.substr(7);
    return rest.substr(rest.find('/'));
}

}  // namespace

int main() {
    quillet::sim::SimulatorOptions options;
    options.recordRequests = false;
    Simulator simulator(options);
    if (!simulator.start()) {
        std::fprintf(stderr, "bench sim: the simulator did not start\n");
        return 1;
    }
    const Catalogue& catalogue = simulator.catalogue();
    const int port = simulator.port();
    const auto endpoints = simulator.endpoints();

    std::vector<Request> itemPages;
    std::vector<Request> shopPages;
    std::vector<Request> gateway;
    std::vector<Request> relays;
    std::vector<Request> pictures;
    for (const auto& item : catalogue.items()) {
        itemPages.push_back({hostOf(catalogue.itemAddress(item)), targetOf(catalogue.itemAddress(item)), {}});
        for (const auto& credential : catalogue.credentials()) {
            const auto service = quillet::itemapi::itemServiceFor(credential);
            // Several credentials may lead to the gateway, so the list is capped at one call per
            // item on average. With 100 items and two such credentials, the first 50 items fill it
            // with two calls each. The relay list has no such cap.
            if (service == quillet::itemapi::ItemService::Gateway && gateway.size() < catalogue.items().size()) {
                std::string url = quillet::itemapi::itemCallAddress(item.id, credential, endpoints);
                std::string target;
                // A space would end the target early in the request line, so it is sent as %20.
                for (char c : targetOf(url)) {
                    target += c == ' ' ? std::string("%20") : std::string(1, c);
                }
                gateway.push_back({hostOf(url), target, {}});
            } else if (service == quillet::itemapi::ItemService::RelayOne) {
                relays.push_back({hostOf(endpoints.relayOneUrl), targetOf(endpoints.relayOneUrl),
                                  quillet::itemapi::relayFormBody(item.id, credential.appSecret)});
            }
        }
        for (const auto& picture : item.mainPictures) {
            pictures.push_back({hostOf(picture.url), targetOf(picture.url), {}});
        }
    }
    for (const auto& shop : catalogue.shops()) {
        for (int page = 1; page <= shop.pageCount(); ++page) {
            shopPages.push_back({shop.host, "/search.htm?&pageNum=" + std::to_string(page), {}});
        }
    }
    const std::vector<Request> config{{hostOf(endpoints.serviceBaseUrl), "/logo322.php?un=%D0%A1%C6%CC%D5%C6%B9%F1", {}}};

    // What a run asks for per item, by and large: the record, a few pictures; a crawl asks for
    // pages.
    std::vector<Request> mix;
    // Adds six requests per item, two of them pictures. Only itemPages is sure to have one entry
    // per item; the other lists wrap around by modulo and must not be empty. Item i takes pictures
    // 3i and 3i + 1, so with 10 pictures item 3 takes numbers 9 and 0.
    for (std::size_t i = 0; i < catalogue.items().size(); ++i) {
        mix.push_back(gateway[i % gateway.size()]);
        mix.push_back(relays[i % relays.size()]);
        mix.push_back(itemPages[i]);
        mix.push_back(shopPages[i % shopPages.size()]);
        mix.push_back(pictures[(3 * i) % pictures.size()]);
        mix.push_back(pictures[(3 * i + 1) % pictures.size()]);
    }

    std::printf("simulator on 127.0.0.1:%d, %zu items, %zu pictures, %d client threads, fresh connection per request\n",
                port, catalogue.items().size(), catalogue.pictures().size(), kClients);
    print("item pages", measureRaw(port, itemPages));
    print("shop result pages", measureRaw(port, shopPages));
    print("gateway calls (signature checked)", measureRaw(port, gateway));
    print("relay posts", measureRaw(port, relays));
    print("configuration service", measureRaw(port, config));
    print("main pictures", measureRaw(port, pictures));
    Figure mixed = measureRaw(port, mix);
    print("mix", mixed);
    // The same mix in the same order, sent by the tool's own engine instead of exchange, so the
    // two figures can be compared.
    Figure engine = measure(mix.size(), [&](std::size_t i) {
        quillet::net::PageRequest request;
        request.address = "http://" + mix[i].host + mix[i].target;
        if (!mix[i].body.empty()) {
            request.method = "POST";
            request.body = mix[i].body;
        }
        std::size_t size = quillet::net::requestPage(request).size();
        // Success here means a page that is not empty, not a status of 200, and the bytes are
        // those of the returned page.
        return size == 0 ? -1L : static_cast<long>(size);
    });
    print("mix through the page request engine", engine);
    simulator.stop();
    std::printf("sim: %.0f\n", mixed.perSecond);
    // Only failures in the raw mix decide the exit code; those of the single roles and of the
    // engine are just printed.
    return mixed.failures == 0 ? 0 : 1;
}
