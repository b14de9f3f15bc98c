#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace cobblemere {

// Holds one result text while the rest of a script runs: in memory while it is small, then in
// an unnamed temporary file, so that a text of any length costs a bounded amount of memory.
class ResultSpool {
public:
    ResultSpool() = default;
    ~ResultSpool();
    ResultSpool(const ResultSpool&) = delete;
    ResultSpool& operator=(const ResultSpool&) = delete;

    // False once a write failed (no temporary file, a full disk); the text is then incomplete.
    bool write(std::string_view text);
    bool ok() const { return ok_; }
    std::size_t size() const { return size_; }

    // Hands the whole text to `write` a piece at a time; false when it could not be read back
    // or `write` returned false.
    bool forEachPiece(const std::function<bool(std::string_view)>& write);

private:
    std::string memory_;
    std::FILE* file_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = true;
};

}  // namespace cobblemere
