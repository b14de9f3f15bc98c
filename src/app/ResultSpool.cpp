/*
 * Keeps a text in memory up to a limit, then moves it to a temporary file and appends there;
 * reading back hands out the same bytes in order from whichever place holds them.
 */
#include "app/ResultSpool.h"

#include <vector>

namespace cobblemere {

namespace {

constexpr std::size_t memoryLimit = 1 << 20;

}  // namespace

ResultSpool::~ResultSpool() {
    if (file_) std::fclose(file_);
}

bool ResultSpool::write(std::string_view text) {
    if (!ok_) return false;
    size_ += text.size();
    // With 1,000,000 bytes held, 48,576 more reach exactly 1,048,576 and stay in memory; one byte
    // more moves everything to the file.
    if (!file_ && memory_.size() + text.size() <= memoryLimit) {
        memory_.append(text);
        return true;
    }
    if (!file_) {
        file_ = std::tmpfile();
        if (!file_ || std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) return ok_ = false;
        std::string().swap(memory_);
    }
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ok_ = false;
    return ok_;
}

bool ResultSpool::forEachPiece(const std::function<bool(std::string_view)>& write) {
    if (!ok_) return false;
    if (!file_) return write(std::string_view(memory_));
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(memoryLimit);
    std::size_t read = 0;
    bool complete = true;
    while (complete && (read = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0)
        complete = write(std::string_view(buffer.data(), read));
    complete = complete && !std::ferror(file_);
    // Back to the end, so that a later write appends instead of landing wherever reading stopped.
    std::fseek(file_, 0, SEEK_END);
    return complete;
}

}  // namespace cobblemere
