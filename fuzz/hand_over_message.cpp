// Reads arbitrary bytes as the hand-over requests and replies of a second start or a command: an
// accepted request to open files names only absolute paths that exist and encodes back to a
// request that reads the same; every refusal says why.
#include "app/HandOverMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto files = HandOverMessage::parseRequest(line, error);
    if (files) {
        for (const auto& file : *files) {
            std::error_code ec;
            if (!file.is_absolute() || !std::filesystem::exists(file, ec)) std::abort();
        }
        std::string encodeError;
        const auto again = HandOverMessage::encodeRequest(*files, encodeError);
        if (!again) std::abort();
        const auto reread = HandOverMessage::parseRequest(*again, encodeError);
        if (!reread || *reread != *files) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    error.clear();
    if (!HandOverMessage::parseMessage(line, error) && error.empty()) std::abort();
    (void)HandOverMessage::parseFullReply(line);
    error.clear();
    if (!HandOverMessage::parseReply(line, error) && error.empty()) std::abort();
    std::string replyError;
    if (!HandOverMessage::parseReply(HandOverMessage::encodeReply(false, line), replyError)) {
        if (replyError.empty()) std::abort();
    }
    return 0;
}
