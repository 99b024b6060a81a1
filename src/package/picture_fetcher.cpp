#include "package/picture_fetcher.h"

#include <utility>

#include "net/page_request.h"
#include "net/service_request.h"
#include "text/gbk_text.h"

namespace quillet::package {

std::string PictureFetcher::descriptionRequestAddress(const std::string& address) {
    return text::replaceAll("http://" + address, "amp;", "");
}

void PictureFetcher::expectDescriptionPicture(const std::string& address) {
    std::string request = descriptionRequestAddress(address);
    if (!descriptionBytes_.contains(request) && descriptionsPlanned_.insert(request).second) {
        descriptions_.push_back(Planned{true, std::move(request), false, {}});
    }
}

void PictureFetcher::expectPicture(const std::string& address) {
    pictures_.push_back(Planned{false, address, false, {}});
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
    descriptionBytes_[request] = bytes;
    return bytes;
}

std::string PictureFetcher::descriptionPictureAgain(const std::string& address) {
    const std::string request = descriptionRequestAddress(address);
    if (!descriptionsRetried_.insert(request).second) {
        return descriptionBytes_[request];
    }
    std::string bytes = takeAgain(true, request);
    descriptionBytes_[request] = bytes;
    return bytes;
}

net::PendingExchange PictureFetcher::start(bool description, const std::string& address) const {
    if (description) {
        net::ServiceRequest request;
        request.address = address;
        request.timeoutSeconds = job_.serviceTimeoutSeconds;
        request.cancelled = job_.cancelled;
        request.failOnErrorStatus = true;
        return net::startService(std::move(request));
    }
    net::PageRequest request;
    request.address = address;
    request.timeoutSeconds = job_.pageTimeoutSeconds;
    request.cancelled = job_.cancelled;
    request.failOnErrorStatus = true;
    return net::startPage(std::move(request));
}

std::string PictureFetcher::take(std::deque<Planned>& queue, bool description, const std::string& address) {
    if (queue.empty() || queue.front().address != address) {
        return takeAgain(description, address);
    }
    Planned planned = std::move(queue.front());
    queue.pop_front();
    if (!planned.started) {
        planned.exchange = start(description, address);
    }
    onDemand_ = 1;
    topUp();
    std::string bytes = planned.exchange.wait();
    onDemand_ = 0;
    return bytes;
}

std::string PictureFetcher::takeAgain(bool description, const std::string& address) {
    net::PendingExchange exchange = start(description, address);
    onDemand_ = 1;
    topUp();
    std::string bytes = exchange.wait();
    onDemand_ = 0;
    return bytes;
}

std::size_t PictureFetcher::startedCount() const {
    std::size_t count = onDemand_;
    for (const std::deque<Planned>* queue : {&descriptions_, &pictures_}) {
        for (const Planned& planned : *queue) {
            if (!planned.started) {
                break;
            }
            ++count;
        }
    }
    return count;
}

bool PictureFetcher::stopped() const { return job_.cancelled && job_.cancelled(); }

void PictureFetcher::topUp() {
    const std::size_t limit = job_.picturesAtOnce > 1 ? static_cast<std::size_t>(job_.picturesAtOnce) : 1;
    std::size_t count = startedCount();
    auto fill = [&](std::deque<Planned>& queue) {
        for (Planned& planned : queue) {
            if (count >= limit || stopped()) {
                return;
            }
            if (!planned.started) {
                planned.exchange = start(planned.description, planned.address);
                planned.started = true;
                ++count;
            }
        }
    };
    fill(descriptions_);
    // Main and property pictures start only once every expected description picture has.
    if (descriptionsExpected_) {
        fill(pictures_);
    }
}

}  // namespace quillet::package
