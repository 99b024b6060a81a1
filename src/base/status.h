#pragma once

#include <string>
#include <utility>

namespace quillet::base {

// Outcome of an operation at a library boundary: success, or failure with a reason the caller
// can show. Reasons are GBK text like every other text of the core.
class Status {
public:
    static Status success() { return Status(); }
    static Status failure(std::string reason) { return Status(std::move(reason)); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& reason() const { return reason_; }

private:
    Status() = default;
    explicit Status(std::string reason) : failed_(true), reason_(std::move(reason)) {}

    bool failed_ = false;
    std::string reason_;
};

}  // namespace quillet::base
