#pragma once

#include <optional>
#include <vector>

namespace cobblemere {

// A plain stack of parse contexts; the last element is the top.
template <typename T>
class SQLParseStack {
public:
    std::vector<T> array;

    void push(T value) { array.push_back(value); }
    // Removes the top; popping an empty stack does nothing.
    void pop() {
        if (!array.empty()) array.pop_back();
    }
    std::optional<T> top() const {
        if (array.empty()) return std::nullopt;
        return array.back();
    }
    bool isTop(T value) const { return !array.empty() && array.back() == value; }
    bool empty() const { return array.empty(); }
    void clear() { array.clear(); }
};

}  // namespace cobblemere
