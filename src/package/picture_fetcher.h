#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "net/pending_exchange.h"
#include "package/picture_steps.h"

namespace quillet::package {

// The picture requests of one item. The picture steps tell it beforehand which pictures they will
// surely ask for, in the order they will ask; it starts those ahead, so that up to
// `job.picturesAtOnce` requests are under way at once, and hands each answer over when the steps
// ask for it. While the steps wait for one answer, each other answer that comes frees its place
// for the next planned request at once, so that an answer slower than the rest holds up nothing
// but itself. With one at a time it makes exactly the requests of the steps, in their order.
// Nothing is started ahead once the run is stopped.
// A description picture whose request was made once in the item is not made again: a later
// occurrence gets the same bytes. Dropped, it abandons every request still under way.
class PictureFetcher {
public:
    explicit PictureFetcher(const PictureJob& job);
    ~PictureFetcher();
    PictureFetcher(const PictureFetcher&) = delete;
    PictureFetcher& operator=(const PictureFetcher&) = delete;

    // A description picture (its address after "http://", as the description holds it) or a main
    // or property picture the steps will surely ask for after those of its kind expected so far.
    // Description pictures are asked for before main and property pictures, whatever the order
    // they are expected in.
    void expectDescriptionPicture(const std::string& address);
    void expectPicture(const std::string& address);

    // The answer to a main or property picture's request; a retry is a request of its own.
    std::string picture(const std::string& address);
    std::string pictureAgain(const std::string& address);
    // The bytes of a description picture: its answer, or those its request gave before in the item.
    std::string descriptionPicture(const std::string& address);
    // Its bytes when asked for once more after no bytes came: a new request, unless one was
    // made before in the item.
    std::string descriptionPictureAgain(const std::string& address);

private:
    struct Planned {
        bool description = false;
        std::string address;  // the request's
        bool started = false;
        bool collected = false;  // its answer was taken early to make room, into `bytes`
        net::PendingExchange exchange;
        std::string bytes;
    };

    // Counts the fetcher's answers as they come, from the transfer loop's thread; shared with the
    // exchanges, which may finish after the fetcher is gone.
    struct Arrivals {
        std::mutex mutex;
        std::condition_variable came;
        std::uint64_t count = 0;
    };

    static std::string descriptionRequestAddress(const std::string& address);
    net::PendingExchange start(bool description, const std::string& address) const;
    // Starts a request the steps wait for now, once fewer than picturesAtOnce are under way.
    net::PendingExchange startNow(bool description, const std::string& address);
    // Takes the answer of the first planned request when it is this one, else makes the request.
    std::string take(std::deque<Planned>& queue, bool description, const std::string& address);
    std::string takeAgain(bool description, const std::string& address);
    // Starts planned requests, in order, while fewer than picturesAtOnce are under way.
    void topUp();
    // Until `exchange` is ready, starts the next planned request each time another answer comes.
    void awaitToppingUp(const net::PendingExchange& exchange);
    bool anyUnstarted() const;
    std::size_t limit() const;
    std::size_t underWay() const;
    bool stopped() const;

    const PictureJob& job_;
    const std::shared_ptr<Arrivals> arrivals_ = std::make_shared<Arrivals>();
    std::deque<Planned> descriptions_;
    std::deque<Planned> pictures_;
    std::size_t waited_ = 0;  // 1 while the steps wait for a request no longer in the queues
    std::set<std::string> descriptionsPlanned_;
    std::map<std::string, std::string> descriptionBytes_;  // by request address
    std::set<std::string> descriptionsRetried_;
};

}  // namespace quillet::package
