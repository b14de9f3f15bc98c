#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/AutoCompletionSearchIndex.h"
#include "editor/AutoCompletionWordElement.h"
#include "editor/CMNearWord.h"
#include "foundation/preferences/PreferencesFormatQuery.h"

namespace cobblemere {

class CMDatabaseProtocol;

// One suggestion: the word, how many leading characters of the typed word match its leading
// characters, where in the lower-cased word the typed characters were found (empty for a pinyin
// match and for the unfiltered listing), and whether it equals the typed word ignoring case.
struct AutoCompletionMatchElement {
    std::shared_ptr<const AutoCompletionWordElement> wordElement;
    long prefixMatchLength = 0;
    std::vector<long> hitArray;
    bool isExactMatch = false;
};

using AutoCompletionWordList = std::vector<std::shared_ptr<const AutoCompletionWordElement>>;
using AutoCompletionMatchList = std::vector<AutoCompletionMatchElement>;

// The completion word lists of one editor, built whole from the schema and never edited after.
class AutoCompletionWords {
public:
    // Every word in build order: the candidates of undotted completion.
    AutoCompletionWordList generalWords;
    // Lower-cased table name to the field words of every table of that name, in build order.
    std::map<std::string, AutoCompletionWordList> tableFieldsDict;
    // Lower-cased names of the databases whose schema was read.
    std::set<std::string> databaseNames;

    // Suggestions after a dot: the tables and views of a database when the qualifier names one
    // (and no second qualifier is given), else the fields of the tables of that name.
    AutoCompletionMatchList matches(const std::string& beforeDotWord, const std::string& beforeBeforeDotWord,
                                    const std::string& typingWord) const;

    // The flat matching data of generalWords, made on first use (and again if the list was
    // replaced since).
    std::shared_ptr<const AutoCompletionSearchIndex> generalWordsIndex() const;

private:
    mutable std::mutex indexMutex_;
    mutable std::shared_ptr<const AutoCompletionSearchIndex> generalIndex_;
    mutable const void* indexedData_ = nullptr;
    mutable std::size_t indexedSize_ = 0;
};

// Keywords (in the case the keyword style asks for), the schema of the database and its
// attachments, and the data types.
std::shared_ptr<AutoCompletionWords> makeAutoCompletionWords(const CMDatabaseProtocol* database,
                                                             PreferencesFormatQueryKeywordStyle keywordStyle,
                                                             const std::vector<std::string>& dataTypes);
// Keyword style from the preferences, data types of the SQLite library in use.
std::shared_ptr<AutoCompletionWords> makeAutoCompletionWords(const CMDatabaseProtocol* database);

// Adds the tables, views and fields of one database under the given name.
void fillAutoCompletionTableFields(const CMDatabaseProtocol& database, const std::string& name,
                                   AutoCompletionWords& words);

// Whether Han words are also found by their pinyin: when the user's collation is Simplified
// Chinese. The locale is an ICU or POSIX locale name ("zh_CN", "zh-Hans-SG", "en_US.UTF-8").
bool isPinyinMatchingLocale(const std::string& localeName);
// The same for the process's locale (LC_ALL, LC_COLLATE, LANG).
bool isPinyinMatchingEnabled();

// The words that contain the typed characters in order, ranked; an empty typed word lists every
// candidate in order when listAllWhenEmpty is set and nothing otherwise.
AutoCompletionMatchList matchAutoCompletionWords(const std::string& typedWord, bool listAllWhenEmpty,
                                                 const AutoCompletionWordList& candidates, bool pinyinMatching);
AutoCompletionMatchList matchAutoCompletionWords(const std::string& typedWord, bool listAllWhenEmpty,
                                                 const AutoCompletionWordList& candidates);

// True when a is listed before b.
bool compareAutoCompletionMatches(const AutoCompletionMatchElement& a, const AutoCompletionMatchElement& b);
// Drops later suggestions whose text repeats an earlier one.
AutoCompletionMatchList dedupeAutoCompletionMatches(AutoCompletionMatchList list);

// The suggestion list for the word at the cursor.
AutoCompletionMatchList suggestionsForNearWord(const std::optional<CMNearWord>& nearWord,
                                               const AutoCompletionWords& words);

}  // namespace cobblemere
