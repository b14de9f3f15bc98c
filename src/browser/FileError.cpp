/*
 * Builds error values from a system error code, as what failed, the quoted path and the system's
 * text, or from a ready message.
 */
#include "browser/FileError.h"

namespace cobblemere {

FileError FileError::fromErrorCode(const std::error_code& error, const std::string& what,
                                   const std::filesystem::path& path) {
    return FileError{error.value(), what + " \"" + path.string() + "\": " + error.message()};
}

FileError FileError::withMessage(std::string message, int code) { return FileError{code, std::move(message)}; }

}  // namespace cobblemere
