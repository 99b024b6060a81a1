#pragma once

#include <functional>
#include <map>

namespace quillet::app {

// The observers of a model, told of each change in the order they were added. Not locked: the
// model calls it under its own lock, which is what keeps the changes in order.
template <typename Change>
class ObserverList {
public:
    using Observer = std::function<void(const Change&)>;

    int add(Observer observer) {
        int id = nextId_++;
        observers_.emplace(id, std::move(observer));
        return id;
    }

    void remove(int id) { observers_.erase(id); }

    void notify(const Change& change) const {
        for (const auto& [id, observer] : observers_) {
            observer(change);
        }
    }

private:
    std::map<int, Observer> observers_;
    int nextId_ = 1;
};

}  // namespace quillet::app
