// Views kept for reuse by a table or collection view, by reuse identifier, with the factories registered
// for each identifier. Dequeuing takes a kept view or makes a new one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace views {

template <class T>
class ReusePool {
public:
    using Factory = std::function<std::shared_ptr<T>()>;

    void registerFactory(const std::string& identifier, Factory factory) {
        factories_[identifier] = std::move(factory);
        queues_.erase(identifier);
    }
    bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) != 0; }

    // A kept view, or a new one from the identifier's factory; throws std::logic_error naming the
    // identifier when none was registered.
    std::shared_ptr<T> dequeue(const std::string& identifier, const char* what) {
        auto& queue = queues_[identifier];
        if (!queue.empty()) {
            auto view = std::move(queue.back());
            queue.pop_back();
            return view;
        }
        auto it = factories_.find(identifier);
        if (it == factories_.end() || !it->second) {
            throw std::logic_error(std::string("unable to dequeue a ") + what + " with identifier \"" +
                                   identifier + "\": register a class or a factory for the identifier");
        }
        auto view = it->second();
        if (!view) throw std::logic_error("the factory for \"" + identifier + "\" made no view");
        ++created_;
        return view;
    }
    void enqueue(const std::string& identifier, std::shared_ptr<T> view) {
        queues_[identifier].push_back(std::move(view));
    }
    // How many views the factories have made.
    size_t created() const { return created_; }
    size_t queued(const std::string& identifier) const {
        auto it = queues_.find(identifier);
        return it == queues_.end() ? 0 : it->second.size();
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<T>>> queues_;
    size_t created_ = 0;
};

}  // namespace views
