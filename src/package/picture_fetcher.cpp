/*
 * Fetches pictures ahead of need while handing them out in the order the caller asks. The expect
 * functions queue addresses, picture() and descriptionPicture() take the front entry of their
 * queue and wait for it, and topUp() meanwhile starts queued requests up to limit(). Pictures
 * should be asked for in the order they were announced, since one that is not at the front gets a
 * request of its own. The callbacks of finished requests touch only the counter and signal in
 * arrivals_, not the queues.
 */
#include "package/picture_fetcher.h"

#include <chrono>
#include <utility>

#include "net/page_request.h"
#include "net/service_request.h"
#include "text/gbk_text.h"

namespace quillet::package {

PictureFetcher::PictureFetcher(const PictureJob& job) : job_(job) {}

// Requests still under way are abandoned: the transfer loop ends them without asking anyone.
PictureFetcher::~PictureFetcher() = default;

std::string PictureFetcher::descriptionRequestAddress(const std::string& address) {
    return text::replaceAll("http://" + address, "amp;", "");
}

void PictureFetcher::expectDescriptionPicture(const std::string& address) {
    std::string request = descriptionRequestAddress(address);
    // A description picture used several times is planned once; later uses are answered from
    // descriptionBytes_.
    if (!descriptionBytes_.contains(request) && descriptionsPlanned_.insert(request).second) {
        descriptions_.push_back(Planned{true, std::move(request), false, false, {}, {}});
    }
}

// Repeated addresses are kept here, because each call of picture() uses up one entry.
void PictureFetcher::expectPicture(const std::string& address) {
    pictures_.push_back(Planned{false, address, false, false, {}, {}});
}

std::string PictureFetcher::picture(const std::string& address) { return take(pictures_, false, address); }

std::string PictureFetcher::pictureAgain(const std::string& address) { return takeAgain(false, address); }

std::string PictureFetcher::descriptionPicture(const std::string& address) {
    const std::string request = descriptionRequestAddress(address);
    auto known = descriptionBytes_.find(request);
    if (known != descriptionBytes_.end()) {
        return known->second;
    }
    std::string bytes = take(descriptions_, true, request);
    // The result is kept whatever it was, so asking again sends no request; a new try goes through
    // descriptionPictureAgain().
    descriptionBytes_[request] = bytes;
    return bytes;
}

std::string PictureFetcher::descriptionPictureAgain(const std::string& address) {
    const std::string request = descriptionRequestAddress(address);
    // One retry is allowed per address. Later calls get the bytes that the retry left, even if it
    // failed too.
    if (!descriptionsRetried_.insert(request).second) {
        return descriptionBytes_[request];
    }
    std::string bytes = takeAgain(true, request);
    descriptionBytes_[request] = bytes;
    return bytes;
}

net::PendingExchange PictureFetcher::start(bool description, const std::string& address) const {
    net::PendingExchange exchange;
    if (description) {
        net::ServiceRequest request;
        request.address = address;
        request.timeoutSeconds = job_.serviceTimeoutSeconds;
        request.cancelled = job_.cancelled;
        request.failOnErrorStatus = true;
        exchange = net::startService(std::move(request));
    } else {
        net::PageRequest request;
        request.address = address;
        request.timeoutSeconds = job_.pageTimeoutSeconds;
        request.cancelled = job_.cancelled;
        request.failOnErrorStatus = true;
        exchange = net::startPage(std::move(request));
    }
    // With a limit of one, awaitToppingUp() returns at once and nobody waits for the signal. The
    // callback holds arrivals_ and not this, so it does not reach into the fetcher.
    if (limit() > 1) {
        exchange.whenFinished([arrivals = arrivals_] {
            std::lock_guard lock(arrivals->mutex);
            ++arrivals->count;
            arrivals->came.notify_all();
        });
    }
    return exchange;
}

net::PendingExchange PictureFetcher::startNow(bool description, const std::string& address) {
    // The requests under way are all asked for later: the first of them is waited for now, and
    // its answer kept until then.
    while (underWay() >= limit()) {
        Planned* first = nullptr;
        for (std::deque<Planned>* queue : {&descriptions_, &pictures_}) {
            for (Planned& planned : *queue) {
                if (!planned.started || first != nullptr) {
                    break;
                }
                if (!planned.collected && !planned.exchange.ready()) {
                    first = &planned;
                }
            }
        }
        // What was running may have finished since underWay() counted it; there is then nothing to
        // wait for, and a place is free.
        if (first == nullptr) {
            break;
        }
        // With a limit of 3 and three planned requests running, an unplanned one waits for the
        // first of them here, leaving two, and then starts as the third.
        first->bytes = first->exchange.wait();
        first->collected = true;
    }
    return start(description, address);
}

std::string PictureFetcher::take(std::deque<Planned>& queue, bool description, const std::string& address) {
    // The queue is left untouched, so its planned entries can still be matched by later calls.
    if (queue.empty() || queue.front().address != address) {
        return takeAgain(description, address);
    }
    Planned planned = std::move(queue.front());
    queue.pop_front();
    if (planned.collected) {
        return std::move(planned.bytes);
    }
    if (!planned.started) {
        planned.exchange = startNow(description, address);
    }
    // The entry has left its queue, where underWay() would have counted it, so waited_ counts it
    // instead. Without this topUp() would start one request too many.
    waited_ = planned.exchange.ready() ? 0 : 1;
    topUp();
    awaitToppingUp(planned.exchange);
    std::string bytes = planned.exchange.wait();
    waited_ = 0;
    return bytes;
}

std::string PictureFetcher::takeAgain(bool description, const std::string& address) {
    net::PendingExchange exchange = startNow(description, address);
    waited_ = 1;
    topUp();
    awaitToppingUp(exchange);
    std::string bytes = exchange.wait();
    waited_ = 0;
    return bytes;
}

// Zero and negative settings mean one at a time; the cast is reached only for values above 1.
std::size_t PictureFetcher::limit() const {
    return job_.picturesAtOnce > 1 ? static_cast<std::size_t>(job_.picturesAtOnce) : 1;
}

std::size_t PictureFetcher::underWay() const {
    std::size_t count = waited_;
    // Each queue starts its requests in order, so the started ones lead it.
    for (const std::deque<Planned>* queue : {&descriptions_, &pictures_}) {
        for (const Planned& planned : *queue) {
            if (!planned.started) {
                break;
            }
            count += !planned.collected && !planned.exchange.ready() ? 1 : 0;
        }
    }
    return count;
}

bool PictureFetcher::anyUnstarted() const {
    for (const std::deque<Planned>* queue : {&descriptions_, &pictures_}) {
        // Requests start from the front of a queue, so if its last entry has started, all of them
        // have.
        if (!queue->empty() && !queue->back().started) {
            return true;
        }
    }
    return false;
}

void PictureFetcher::awaitToppingUp(const net::PendingExchange& exchange) {
    if (limit() == 1) {
        return;
    }
    // A check that must be asked is asked every slice; a signal or an answer wakes us at once,
    // and every exchange ends by its time-out, so the longer slice only guards against a lost wake.
    const auto slice = job_.cancelled.polled() ? std::chrono::milliseconds(10) : std::chrono::milliseconds(1000);
    while (anyUnstarted() && !stopped()) {
        std::unique_lock lock(arrivals_->mutex);
        // The count is read before ready() and under the mutex. An arrival after this point
        // changes the count and so ends the wait, instead of being missed.
        const std::uint64_t seen = arrivals_->count;
        if (exchange.ready()) {
            return;
        }
        arrivals_->came.wait_for(lock, slice, [&] { return arrivals_->count != seen; });
        // Released first because topUp() starts requests whose callbacks lock the same mutex.
        lock.unlock();
        topUp();
    }
}

bool PictureFetcher::stopped() const { return job_.cancelled.cancelled(); }

void PictureFetcher::topUp() {
    // One at a time starts nothing ahead, not even when the request waited for is already done:
    // the requests keep the steps' order exactly.
    if (limit() == 1) {
        return;
    }
    // Counted once and raised by hand for each start; a place freed during the loop is used at the
    // next call. Description pictures come first, then the others.
    std::size_t count = underWay();
    for (std::deque<Planned>* queue : {&descriptions_, &pictures_}) {
        for (Planned& planned : *queue) {
            if (count >= limit() || stopped()) {
                return;
            }
            if (!planned.started) {
                planned.exchange = start(planned.description, planned.address);
                planned.started = true;
                ++count;
            }
        }
    }
}

}  // namespace quillet::package
