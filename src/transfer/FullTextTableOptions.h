#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// What a full-text table's CREATE VIRTUAL TABLE arguments say about where its text lives and
// which shadow tables its module makes, read as fts3/fts4/fts5 read them (option names without
// regard to case, values dequoted; fts3 takes no such options).
struct FullTextTableOptions {
    enum class Content { own, external, none };
    Content content = Content::own;
    std::string languageIdColumn;  // fts4 "languageid=": a hidden column that holds each row's language

    // The suffixes (after "<table>_") of the shadow tables the module makes for such a table.
    std::vector<std::string_view> shadowSuffixes;
};

// `module` is "fts3", "fts4" or "fts5" (lower case); `createSQL` the table's stored text.
FullTextTableOptions fullTextTableOptions(const std::string& module, const std::string& createSQL);

}  // namespace cobblemere
