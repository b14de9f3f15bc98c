// Declares the CSV virtual table over arbitrary text and arguments taken from the input, then
// scans it: every statement either runs or fails with a message; nothing crashes or leaks.
#include "transfer/CSVVirtualTable.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

using namespace cobblemere;

namespace {

std::string literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == 0) break;
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: options; second: separator; the rest: the CSV text.
    const std::uint8_t options = data[0];
    const char separator = static_cast<char>(data[1]);
    const std::string csv(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string arguments = "data=" + literal(csv);
    if (options & 1) arguments += ", separator=" + literal(std::string(1, separator ? separator : ','));
    if (options & 2) arguments += ", header";
    if (options & 4) arguments += ", columns=" + std::to_string(1 + (options >> 4));
    if (options & 8) arguments += ", schema='CREATE TABLE x(a,b,c)'";

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 0;
    registerCSVModule(db);
    const std::string sql = "CREATE VIRTUAL TABLE temp.t USING cobblemere_csv(" + arguments +
                            "); SELECT count(*) FROM t; SELECT * FROM t WHERE rowid % 3 = 1;";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
