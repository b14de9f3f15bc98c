// `cobblemere` alone: ICU is not linked but loaded at the first call of one of its functions, so
// that a command that never reads text (most of them) does not pay for mapping and relocating it
// at every start. Each function the core calls is defined here under ICU's own (versioned) name and
// calls the library's. The window and the tests link ICU as usual and never see this file.
//
// Only ICU's C functions can be reached so: a core file that `cobblemere` links uses the C API
// (a C++ class's vtable must be there when the program starts). A new C function the core calls
// gets its line below; the link says which one is missing.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <unicode/ubrk.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/unum.h>
#include <unicode/uregex.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/uvernum.h>

#include "platform/ICULoading.h"

// The # operator takes its argument unexpanded, so the name passes through a second macro first.
// Used directly, CM_ICU_STRING(ucnv_open) would give "ucnv_open", a name a library built with
// versioned names does not export.
#define CM_ICU_STRING(x) #x
#define CM_ICU_NAME(x) CM_ICU_STRING(x)  // the versioned name: ucnv_open → "ucnv_open_72"

namespace {

// Nothing not yet done can go on without the library: the failure is said and the command ends.
[[noreturn]] void cannotLoad(const char* what) {
    // dlerror may return null, and a null pointer for %s is undefined behaviour, hence the empty
    // string.
    std::fprintf(stderr, "cobblemere: cannot load ICU, which reading text needs: %s\n", what ? what : "");
    // _exit skips the flushing of stdio, the atexit handlers and the static destructors, so the
    // message is flushed by hand before it.
    std::fflush(stderr);
    _exit(EXIT_FAILURE);
}

// Opens ICU at the first call and returns the same handle from then on. The static's
// initialization is thread-safe: threads that arrive together wait for one dlopen. The handle is
// never closed, which keeps valid the function addresses that CM_ICU_CALL stores and the pointers
// to library data that callers hold.
void* library() {
    // The file name carries the major version of the headers this was compiled with: with 72 the
    // literals join to "libicui18n.so.72". Library and headers must agree, because the symbol
    // names carry the same number and structures such as UText are laid out by the headers.
    static void* const handle = [] {
        // libicui18n brings libicuuc and libicudata with it. Loaded locally, so that its own
        // calls never reach the stand-ins of this file.
        void* opened = dlopen("libicui18n.so." CM_ICU_NAME(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
        // dlerror describes the latest failure of the dl functions, so it is read before any other
        // of them is called.
        if (!opened) cannotLoad(dlerror());
        // The flag turns true only once the library is really open; a failed dlopen has ended the
        // process one line earlier.
        cobblemere::setICULoaded(true);
        return opened;
    }();
    return handle;
}

// Finds a function by its versioned name and casts it to Function, a pointer type that CM_ICU_CALL
// takes from the header's declaration. dlsym on a handle also searches the libraries it depends
// on, so ucnv_open is found in libicuuc although only libicui18n was opened.
template <typename Function>
Function libraryFunction(const char* name) {
    // The call to library() is what loads ICU: the first lookup of any function opens it, later
    // ones reuse the handle.
    void* found = dlsym(library(), name);
    // A function has no null address, so null means the symbol is missing. This shows at the first
    // call of that function, not when the library is opened, and ends the process as a missing
    // library does.
    if (!found) cannotLoad(dlerror());
    return reinterpret_cast<Function>(found);
}

// Until its first call, the program runs without ICU.
[[maybe_unused]] const bool gDeferred = (cobblemere::setICULoaded(false), true);

}  // namespace

// The library's own function of that name, looked up once.
#define CM_ICU_CALL(name)                                                             \
    ([] {                                                                             \
        static const auto call = libraryFunction<decltype(&name)>(CM_ICU_NAME(name)); \
        return call;                                                                  \
    }())

// ICU's headers turn u_charType into its versioned name here too, so this defines the very symbol
// the core's object files ask for. C linkage comes from the header's earlier declaration. The
// parameter types must therefore match it exactly: a different list would declare a separate C++
// overload. Inside, each use of CM_ICU_CALL is a lambda of its own with its own static pointer, so
// dlsym runs once per use and later calls only follow the pointer.
int8_t u_charType(UChar32 c) { return CM_ICU_CALL(u_charType)(c); }
// The text returned lies in the library's own memory and stays readable because the library is
// never unloaded.
const char* u_errorName(UErrorCode code) { return CM_ICU_CALL(u_errorName)(code); }
// The error code is only handed on. A failure to load ICU is not reported through it: the process
// ends inside CM_ICU_CALL, so a caller sees only errors that ICU itself sets.
int32_t u_strCaseCompare(const UChar* s1, int32_t length1, const UChar* s2, int32_t length2, uint32_t options,
                         UErrorCode* pErrorCode) {
    return CM_ICU_CALL(u_strCaseCompare)(s1, length1, s2, length2, options, pErrorCode);
}
// The length comes back unchanged even when dest is too small, so a caller can ask for the size
// with capacity 0, allocate and call again. The same holds for the other functions here that fill
// a buffer.
int32_t u_strFoldCase(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength, uint32_t options,
                      UErrorCode* pErrorCode) {
    return CM_ICU_CALL(u_strFoldCase)(dest, destCapacity, src, srcLength, options, pErrorCode);
}
UChar* u_strFromUTF8WithSub(UChar* dest, int32_t destCapacity, int32_t* pDestLength, const char* src, int32_t srcLength,
                            UChar32 subchar, int32_t* pNumSubstitutions, UErrorCode* pErrorCode) {
    return CM_ICU_CALL(u_strFromUTF8WithSub)(dest, destCapacity, pDestLength, src, srcLength, subchar,
                                             pNumSubstitutions, pErrorCode);
}
UChar* u_strFromUTF8(UChar* dest, int32_t destCapacity, int32_t* pDestLength, const char* src, int32_t srcLength,
                     UErrorCode* pErrorCode) {
    return CM_ICU_CALL(u_strFromUTF8)(dest, destCapacity, pDestLength, src, srcLength, pErrorCode);
}
int32_t u_strToLower(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength, const char* locale,
                     UErrorCode* pErrorCode) {
    return CM_ICU_CALL(u_strToLower)(dest, destCapacity, src, srcLength, locale, pErrorCode);
}
char* u_strToUTF8(char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src, int32_t srcLength,
                  UErrorCode* pErrorCode) {
    return CM_ICU_CALL(u_strToUTF8)(dest, destCapacity, pDestLength, src, srcLength, pErrorCode);
}
char* u_strToUTF8WithSub(char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src, int32_t srcLength,
                         UChar32 subchar, int32_t* pNumSubstitutions, UErrorCode* pErrorCode) {
    return CM_ICU_CALL(u_strToUTF8WithSub)(dest, destCapacity, pDestLength, src, srcLength, subchar, pNumSubstitutions,
                                           pErrorCode);
}
// C++ lets a void function return a call of type void, so functions without a result keep the same
// one-line form as the others.
void ubrk_setText(UBreakIterator* bi, const UChar* text, int32_t textLength, UErrorCode* status) {
    return CM_ICU_CALL(ubrk_setText)(bi, text, textLength, status);
}
// No argument is looked at before the library is loaded. An object made by ubrk_open means ICU is
// already there, but a close with null as the first ICU call would still load it.
void ubrk_close(UBreakIterator* bi) { return CM_ICU_CALL(ubrk_close)(bi); }
// Called once per boundary, so the cost of a call matters: after the first it is a check of the
// static's guard and an indirect call.
int32_t ubrk_next(UBreakIterator* bi) { return CM_ICU_CALL(ubrk_next)(bi); }
UBreakIterator* ubrk_open(UBreakIteratorType type, const char* locale, const UChar* text, int32_t textLength,
                          UErrorCode* status) {
    return CM_ICU_CALL(ubrk_open)(type, locale, text, textLength, status);
}
void ubrk_setUText(UBreakIterator* bi, UText* text, UErrorCode* status) {
    return CM_ICU_CALL(ubrk_setUText)(bi, text, status);
}
void ucnv_close(UConverter* converter) { return CM_ICU_CALL(ucnv_close)(converter); }
int32_t ucnv_fromUChars(UConverter* cnv, char* dest, int32_t destCapacity, const UChar* src, int32_t srcLength,
                        UErrorCode* pErrorCode) {
    return CM_ICU_CALL(ucnv_fromUChars)(cnv, dest, destCapacity, src, srcLength, pErrorCode);
}
UConverter* ucnv_open(const char* converterName, UErrorCode* err) { return CM_ICU_CALL(ucnv_open)(converterName, err); }
void ucnv_resetFromUnicode(UConverter* converter) { return CM_ICU_CALL(ucnv_resetFromUnicode)(converter); }
int32_t ucnv_toUChars(UConverter* cnv, UChar* dest, int32_t destCapacity, const char* src, int32_t srcLength,
                      UErrorCode* pErrorCode) {
    return CM_ICU_CALL(ucnv_toUChars)(cnv, dest, destCapacity, src, srcLength, pErrorCode);
}
void ucsdet_close(UCharsetDetector* ucsd) { return CM_ICU_CALL(ucsdet_close)(ucsd); }
// The array and its matches belong to the detector. Nothing is copied here, so they must not be
// freed by the caller nor used after ucsdet_close.
const UCharsetMatch** ucsdet_detectAll(UCharsetDetector* ucsd, int32_t* matchesFound, UErrorCode* status) {
    return CM_ICU_CALL(ucsdet_detectAll)(ucsd, matchesFound, status);
}
int32_t ucsdet_getConfidence(const UCharsetMatch* ucsm, UErrorCode* status) {
    return CM_ICU_CALL(ucsdet_getConfidence)(ucsm, status);
}
const char* ucsdet_getName(const UCharsetMatch* ucsm, UErrorCode* status) {
    return CM_ICU_CALL(ucsdet_getName)(ucsm, status);
}
UCharsetDetector* ucsdet_open(UErrorCode* status) { return CM_ICU_CALL(ucsdet_open)(status); }
// The detector keeps the pointer instead of copying the bytes, so textIn must outlive the
// detection.
void ucsdet_setText(UCharsetDetector* ucsd, const char* textIn, int32_t len, UErrorCode* status) {
    return CM_ICU_CALL(ucsdet_setText)(ucsd, textIn, len, status);
}
int32_t uloc_addLikelySubtags(const char* localeID, char* maximizedLocaleID, int32_t maximizedLocaleIDCapacity,
                              UErrorCode* err) {
    return CM_ICU_CALL(uloc_addLikelySubtags)(localeID, maximizedLocaleID, maximizedLocaleIDCapacity, err);
}
int32_t uloc_canonicalize(const char* localeID, char* name, int32_t nameCapacity, UErrorCode* err) {
    return CM_ICU_CALL(uloc_canonicalize)(localeID, name, nameCapacity, err);
}
const char* uloc_getDefault() { return CM_ICU_CALL(uloc_getDefault)(); }
int32_t uloc_getLanguage(const char* localeID, char* language, int32_t languageCapacity, UErrorCode* err) {
    return CM_ICU_CALL(uloc_getLanguage)(localeID, language, languageCapacity, err);
}
int32_t uloc_getScript(const char* localeID, char* script, int32_t scriptCapacity, UErrorCode* err) {
    return CM_ICU_CALL(uloc_getScript)(localeID, script, scriptCapacity, err);
}
// The instance is a singleton owned by the library and must not be closed.
const UNormalizer2* unorm2_getNFCInstance(UErrorCode* pErrorCode) {
    return CM_ICU_CALL(unorm2_getNFCInstance)(pErrorCode);
}
int32_t unorm2_normalize(const UNormalizer2* norm2, const UChar* src, int32_t length, UChar* dest, int32_t capacity,
                         UErrorCode* pErrorCode) {
    return CM_ICU_CALL(unorm2_normalize)(norm2, src, length, dest, capacity, pErrorCode);
}
// The number formats, like the regular expressions and the charset detector, live in libicui18n
// itself, while converters, break iterators and string functions are in libicuuc. Opening libicuuc
// alone would leave these lookups without a result.
void unum_close(UNumberFormat* fmt) { return CM_ICU_CALL(unum_close)(fmt); }
int32_t unum_getSymbol(const UNumberFormat* fmt, UNumberFormatSymbol symbol, UChar* buffer, int32_t size,
                       UErrorCode* status) {
    return CM_ICU_CALL(unum_getSymbol)(fmt, symbol, buffer, size, status);
}
UNumberFormat* unum_open(UNumberFormatStyle style, const UChar* pattern, int32_t patternLength, const char* locale,
                         UParseError* parseErr, UErrorCode* status) {
    return CM_ICU_CALL(unum_open)(style, pattern, patternLength, locale, parseErr, status);
}
void uregex_close(URegularExpression* regexp) { return CM_ICU_CALL(uregex_close)(regexp); }
UBool uregex_find(URegularExpression* regexp, int32_t startIndex, UErrorCode* status) {
    return CM_ICU_CALL(uregex_find)(regexp, startIndex, status);
}
URegularExpression* uregex_openUText(UText* pattern, uint32_t flags, UParseError* pe, UErrorCode* status) {
    return CM_ICU_CALL(uregex_openUText)(pattern, flags, pe, status);
}
void uregex_setText(URegularExpression* regexp, const UChar* text, int32_t textLength, UErrorCode* status) {
    return CM_ICU_CALL(uregex_setText)(regexp, text, textLength, status);
}
void uregex_setTimeLimit(URegularExpression* regexp, int32_t limit, UErrorCode* status) {
    return CM_ICU_CALL(uregex_setTimeLimit)(regexp, limit, status);
}
void uregex_setUText(URegularExpression* regexp, UText* text, UErrorCode* status) {
    return CM_ICU_CALL(uregex_setUText)(regexp, text, status);
}
UScriptCode uscript_getScript(UChar32 codepoint, UErrorCode* err) {
    return CM_ICU_CALL(uscript_getScript)(codepoint, err);
}
UText* utext_close(UText* ut) { return CM_ICU_CALL(utext_close)(ut); }
// The UText refers to the caller's bytes without copying them, so s must stay valid until
// utext_close and for as long as a regular expression or break iterator reads through it.
UText* utext_openUTF8(UText* ut, const char* s, int64_t length, UErrorCode* status) {
    return CM_ICU_CALL(utext_openUTF8)(ut, s, length, status);
}
void UCNV_TO_U_CALLBACK_STOP(const void* context, UConverterToUnicodeArgs* toUArgs, const char* codeUnits,
                             int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
    return CM_ICU_CALL(UCNV_TO_U_CALLBACK_STOP)(context, toUArgs, codeUnits, length, reason, err);
}
void UCNV_FROM_U_CALLBACK_STOP(const void* context, UConverterFromUnicodeArgs* fromUArgs, const UChar* codeUnits,
                               int32_t length, UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
    return CM_ICU_CALL(UCNV_FROM_U_CALLBACK_STOP)(context, fromUArgs, codeUnits, length, codePoint, reason, err);
}

// ICU tells its stop callbacks by their address: the library's own take the stand-ins' place.
void ucnv_setToUCallBack(UConverter* converter, UConverterToUCallback newAction, const void* newContext,
                         UConverterToUCallback* oldAction, const void** oldContext, UErrorCode* err) {
    if (newAction == &UCNV_TO_U_CALLBACK_STOP) newAction = CM_ICU_CALL(UCNV_TO_U_CALLBACK_STOP);
    return CM_ICU_CALL(ucnv_setToUCallBack)(converter, newAction, newContext, oldAction, oldContext, err);
}
void ucnv_setFromUCallBack(UConverter* converter, UConverterFromUCallback newAction, const void* newContext,
                           UConverterFromUCallback* oldAction, const void** oldContext, UErrorCode* err) {
    // The same exchange for the other direction, kept apart because the two callbacks have
    // different signatures.
    if (newAction == &UCNV_FROM_U_CALLBACK_STOP) newAction = CM_ICU_CALL(UCNV_FROM_U_CALLBACK_STOP);
    return CM_ICU_CALL(ucnv_setFromUCallBack)(converter, newAction, newContext, oldAction, oldContext, err);
}
