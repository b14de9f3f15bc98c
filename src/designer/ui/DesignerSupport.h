#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

class CMDatabaseProtocol;
class ViewController;

// The SQLite library's version number (3.31.0 → 3031000), asked of a fresh in-memory database
// "Mem"; none when the probe fails.
std::optional<std::int64_t> designerLibraryVersionNumber();
// Replaces the probe (tests report older libraries); empty restores it.
void setDesignerLibraryVersionProbe(std::function<std::optional<std::int64_t>()> probe);

// Opens a query screen on the database with the text, pushed on the page's navigation stack.
void pushQueryScreen(ViewController& page, std::shared_ptr<CMDatabaseProtocol> database, const std::string& text);

// The shared list picker presented over the page in a navigation controller of its own, with a
// Cancel item; chosen gets the text.
void presentPicker(ViewController& page, const std::string& title, std::vector<std::string> items,
                   const std::string& selectedItem, std::function<void(const std::string&)> chosen);
// The same picker pushed on the page's navigation stack, without Cancel; it pops after a choice.
void pushPicker(ViewController& page, const std::string& title, std::vector<std::string> items,
                const std::string& selectedItem, std::function<void(const std::string&)> chosen);

// ASCII letters in upper case (collation names and foreign-key actions are matched so).
std::string upperCasedASCII(std::string text);

// True while a pushed page is being popped (it is no longer on its stack) or has no stack: the
// moment a page that edits a list hands it back.
bool isLeavingNavigationStack(ViewController& page);

// The empty text shows as "DEFAULT" on the designer's buttons, and back.
std::string defaultKeywordIfEmpty(const std::string& value);
std::string emptyIfDefaultKeyword(const std::string& title);

}  // namespace cobblemere
