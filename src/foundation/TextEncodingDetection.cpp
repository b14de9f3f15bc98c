#include "foundation/TextEncodingDetection.h"

#include "foundation/UTF8Text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>
#include <vector>

namespace cobblemere {

namespace {

// Strict conversion: any byte the encoding cannot map makes the whole decoding fail.
std::optional<std::string> decodeAs(const char* encoding, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;

    std::vector<UChar> utf16(bytes.size() * 2 + 16);
    const int32_t length = ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;

    int32_t utf8Length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &utf8Length, utf16.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(utf8Length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), utf8Length, nullptr, utf16.data(), length, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> decodeDetectingEncoding(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    // ICU takes 32-bit lengths; one UTF-16 unit per byte at most for the detected encodings.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2 - 16)) return std::nullopt;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_SUCCESS(status)) {
        ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        const UCharsetMatch* match = U_SUCCESS(status) ? ucsdet_detect(detector.get(), &status) : nullptr;
        const char* name = (U_SUCCESS(status) && match) ? ucsdet_getName(match, &status) : nullptr;
        // A UTF-8 guess is wrong here: the bytes were just found not to be UTF-8.
        if (U_SUCCESS(status) && name && std::string_view(name) != "UTF-8") {
            if (auto text = decodeAs(name, bytes)) return text;
        }
    }
    return decodeAs("windows-1252", bytes);
}

}  // namespace cobblemere
