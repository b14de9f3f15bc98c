#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cobblemere {

// The SQL scanner: splits UTF-8 SQL text into tokens by the rules of SQLite's own tokenizer,
// except that comments are tokens of their own (TK_COMMENT), text that can be no token is
// TK_ILLEGAL, OFF, STORED and STRICT are keywords, and "_" inside a number is no separator.
// Codes are the TokenType values. Nothing here allocates or reports errors.

// Looks up the first `length` bytes as a keyword (any letter case). When they spell one, the
// keyword's code is written to *tokenType; otherwise *tokenType is left as it was (callers
// preset TK_ID). Returns `length`. Lengths below 2 are never keywords.
int sqlKeywordCode(const unsigned char* text, int length, int* tokenType);

// Length in bytes and code of the token that begins at `text`, which is NUL-terminated.
// At the terminating NUL it returns 0 with TK_ILLEGAL. Scanning never passes the NUL.
int sqlGetToken(const unsigned char* text, int* tokenType);

// The same for text of a known length that need not be NUL-terminated; nothing at or beyond
// text + length is read. A NUL byte inside the text ends any token as the end of the text
// would, and a NUL where a token begins is a one-byte TK_ILLEGAL token, so a caller walking
// the text always moves on and sees what follows an embedded NUL. Returns 0 only when
// `length` is 0.
std::size_t sqlGetToken(const unsigned char* text, std::size_t length, int* tokenType);

// 1 when the bytes are a keyword, else 0.
int sqlIsKeyword(const unsigned char* text, int length);

// 1 for HT, LF, VT, FF, CR and space, else 0.
int sqlIsSpace(unsigned char byte);

// 0 when the name may stand unquoted: an ASCII letter or "_" first, then only ASCII letters,
// digits and "_", and no keyword in any case. Everything else, the empty name included, is 1.
int sqlIdentifierNeedsQuoting(const char* name);
// The same for a name of known length; an embedded NUL makes the name need quoting.
int sqlIdentifierNeedsQuoting(std::string_view name);

// Removes one level of quoting in place when the text begins with ', ", ` or [: the bytes up
// to the first single closing quote are moved to the front (a doubled closing quote counts
// once) and a NUL is written after them. A missing closing quote keeps everything after the
// opening one. Other text is left unchanged. Returns `text` (a null pointer stays null).
char* sqlDequoteInPlace(char* text);

// The string face of sqlDequoteInPlace; invalid UTF-8 in the result is replaced by U+FFFD. A
// text with a NUL byte inside cannot pass through the C-string form and comes back unchanged.
std::string dequoteSQLText(std::string_view text);

}  // namespace cobblemere
