/*
 * Builds the completion words of an editor from keywords, data types and database schemas, and
 * turns the word at the cursor into a ranked suggestion list. suggestionsForNearWord sends
 * undotted words to the general list with its cached index, and dotted ones to
 * AutoCompletionWords::matches, which first narrows the candidates by qualifier. Both paths end in
 * rankedMatches, which finds the words containing the typed characters in order, groups them by
 * priority and prefix length, and can drop repeated texts. Scratch buffers and the previous
 * keystroke's matches are kept per thread, so continued typing rescans only words that matched
 * before.
 */
#include "editor/AutoCompletionWords.h"

#include <algorithm>
#include <string_view>

#include "database/CMAttachedDatabase.h"
#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "foundation/preferences/Preferences.h"
#include "platform/CollationLocale.h"
#include "sql/ColumnDataTypes.h"
#include "sql/SQLKeywordLists.h"
#include "sql/SQLLexer.h"

namespace cobblemere {

namespace {

std::string upperCasedASCII(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Greedy leftmost scan of the typed characters over s. Hits (character positions in s) are
// written when `hits` is given.
bool scan(const AutoCompletionMatchKey& typed, const AutoCompletionMatchKey& s, std::vector<long>* hits, long& prefix) {
    // i counts typed characters and j is the next position to search in s. They stay equal only
    // while every hit so far directly follows the last from position 0, which is how prefix is
    // measured. Typing "usid" over "user_id" hits 0, 1, 5 and 6: after "us" both are 2, then j
    // jumps to 6 while i is 3, so prefix stays 2.
    const std::size_t n = typed.characterCount();
    const std::size_t length = s.characterCount();
    std::size_t i = 0, j = 0, found = 0;
    prefix = 0;
    const bool ascii = typed.isASCII() && s.isASCII();
    const std::string& sText = s.text();
    const std::string& tText = typed.text();
    while (i < n && j < length) {
        std::size_t k = length;
        if (ascii) {
            const void* at = std::memchr(sText.data() + j, tText[i], length - j);
            if (at) k = static_cast<std::size_t>(static_cast<const char*>(at) - sText.data());
        } else {
            // Characters are compared as whole UTF-8 sequences, so a typed e does not match é.
            // Both keys are composed, which makes equal characters equal bytes.
            const std::string_view wanted = std::string_view(tText).substr(
                typed.characterStart(i), typed.characterEnd(i) - typed.characterStart(i));
            for (std::size_t m = j; m < length; ++m) {
                const std::size_t start = s.characterStart(m);
                if (std::string_view(sText).substr(start, s.characterEnd(m) - start) == wanted) {
                    k = m;
                    break;
                }
            }
        }
        if (k < length) {
            if (hits) hits->push_back(static_cast<long>(k));
            ++found;
            j = k + 1;
        } else {
            // One missing character rules out a match, so j is moved to the end to stop the loop.
            j = length;
        }
        ++i;
        if (j == i) prefix = static_cast<long>(i);
    }
    // i also counts a character that was not found, hence the check of found. On false, prefix and
    // the hits written so far have no meaning and the caller must discard them.
    return i == n && found == n;
}

}  // namespace

bool isPinyinMatchingLocale(const std::string& localeName) { return isSimplifiedChineseLocale(localeName); }

bool isPinyinMatchingEnabled() { return isSimplifiedChineseCollation(); }

namespace {

// A match while ranking: small and flat, so that grouping moves no strings or vectors. The
// hits lie in a shared buffer.
struct RankedMatch {
    std::uint32_t entry;  // index entry, in ranking order
    // An offset into the hit buffer rather than a pointer, since the buffer may be reallocated as
    // it grows.
    std::uint32_t hitStart;
    std::uint32_t hitCount;
    std::int32_t prefix;
};

// The matches of the last keystroke on one thread: a word typed further can only match among
// them (each typed character must still be found, in order, after the ones before it).
struct LastMatches {
    // Weak, so that remembering the matches does not keep an outdated index alive. The entries are
    // numbers into this index and mean nothing for another one.
    std::weak_ptr<const AutoCompletionSearchIndex> index;
    std::string typed;  // lower-cased ASCII
    bool pinyin = false;
    std::vector<std::uint32_t> entries;
};

// scan() over the flat ASCII text of a candidate.
bool scanASCII(const std::string& typed, const char* s, std::size_t length, std::vector<long>& hits, long& prefix) {
    const std::size_t n = typed.size();
    std::size_t i = 0, j = 0, found = 0;
    prefix = 0;
    while (i < n && j < length) {
        const void* at = std::memchr(s + j, typed[i], length - j);
        if (at) {
            const auto k = static_cast<std::size_t>(static_cast<const char*>(at) - s);
            hits.push_back(static_cast<long>(k));
            ++found;
            j = k + 1;
        } else {
            j = length;
        }
        ++i;
        if (j == i) prefix = static_cast<long>(i);
    }
    return i == n && found == n;
}

// Walks the matches in order and keeps the first of each text.
class SeenTexts {
public:
    // The table size is a power of two, so a mask can replace the modulo, and at least twice the
    // count: 100 words get 256 slots. At most half the slots fill up, so the probing in insert
    // always reaches a free one, provided no more than count words are inserted.
    explicit SeenTexts(std::size_t count) {
        std::size_t size = 16;
        while (size < count * 2) size *= 2;
        slots_.assign(size, nullptr);
    }
    bool insert(const AutoCompletionWordElement* word) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = word->textHash() & mask;; i = (i + 1) & mask) {
            if (!slots_[i]) {
                slots_[i] = word;
                return true;
            }
            // The hashes are compared first, so texts are read only when these agree. The slots
            // hold plain pointers; the words must outlive this object.
            if (slots_[i]->textHash() == word->textHash() && slots_[i]->text() == word->text()) return false;
        }
    }

private:
    std::vector<const AutoCompletionWordElement*> slots_;
};

// An index passed in must have been built from the same candidates in the same order, as its
// entries are used as positions in that list. Without one, or when the sizes differ, a new index
// is built for this call. Being a new object, it never equals the remembered one, so such a call
// scans all entries.
AutoCompletionMatchList rankedMatches(const std::string& typedWord, bool listAllWhenEmpty,
                                      const AutoCompletionWordList& candidates,
                                      std::shared_ptr<const AutoCompletionSearchIndex> index, bool pinyinMatching,
                                      bool dedupe) {
    AutoCompletionMatchList result;
    if (typedWord == " ") return result;
    if (typedWord.empty()) {
        if (!listAllWhenEmpty) return result;
        result.reserve(candidates.size());
        // The unfiltered listing keeps the build order and has no hits or exact matches to report.
        for (const auto& candidate : candidates) result.push_back({candidate, 0, {}, false});
        return dedupe ? dedupeAutoCompletionMatches(std::move(result)) : result;
    }
    if (!index || index->size() != candidates.size())
        index = std::make_shared<const AutoCompletionSearchIndex>(candidates);

    const AutoCompletionMatchKey typed(typedWord);
    const std::size_t n = typed.characterCount();
    // Scratch space kept between keystrokes: large fresh buffers would cost page faults each time.
    thread_local std::vector<RankedMatch> exactMatches, matches, grouped;
    thread_local std::vector<long> hitBuffer;
    thread_local LastMatches last;
    exactMatches.clear();
    matches.clear();
    hitBuffer.clear();

    // Only the entries that matched a shorter start of the same word need a look.
    const bool narrowed = typed.isASCII() && !last.typed.empty() && last.pinyin == pinyinMatching &&
                          typed.text().size() > last.typed.size() && typed.text().starts_with(last.typed) &&
                          last.index.lock() == index;
    // After "us", typing "use" needs to visit only the entries remembered for "us". They were
    // stored in ascending order, so the matches still come out in ranking order, which the
    // grouping below relies on.
    const std::size_t scanCount = narrowed ? last.entries.size() : index->size();
    // Collected separately because last.entries may be the very list being read in the loop.
    std::vector<std::uint32_t> matchedEntries;
    if (typed.isASCII()) matchedEntries.reserve(narrowed ? last.entries.size() : 1024);

    for (std::size_t k = 0; k < scanCount; ++k) {
        const std::uint32_t p = narrowed ? last.entries[k] : static_cast<std::uint32_t>(k);
        const std::size_t hitStart = hitBuffer.size();
        long prefix = 0;
        bool matched = false;
        bool exact = false;
        // An ASCII entry cannot contain a non-ASCII typed character, so that combination takes
        // neither branch and stays unmatched.
        if (index->isASCII(p) && typed.isASCII()) {
            const std::size_t length = index->keyLength(p);
            if (length >= n && scanASCII(typed.text(), index->asciiKey(p), length, hitBuffer, prefix)) {
                matched = true;
                // When all n typed characters are found in order in a text of n characters, the
                // two are equal, so comparing lengths is enough.
                exact = length == n;
            }
        } else if (!index->isASCII(p)) {
            const AutoCompletionMatchKey& key = candidates[index->candidateAt(p)]->matchKey();
            std::vector<long> hits;
            if (key.characterCount() >= n && scan(typed, key, &hits, prefix)) {
                matched = true;
                exact = key.characterCount() == n;
                hitBuffer.insert(hitBuffer.end(), hits.begin(), hits.end());
            }
        }
        if (!matched) {
            // A failed scan may have written some hits; they are cut off so that the next entry's
            // range starts cleanly.
            hitBuffer.resize(hitStart);
            if (pinyinMatching && index->hasHanCharacters(p)) {
                const AutoCompletionMatchKey* pinyin = candidates[index->candidateAt(p)]->pinyinMatchKey();
                // No hits are recorded here, since positions in the pinyin text do not correspond
                // to characters of the word itself. The match ends up with a hit count of 0.
                if (pinyin && pinyin->characterCount() >= n && scan(typed, *pinyin, nullptr, prefix)) {
                    matched = true;
                    exact = pinyin->characterCount() == n;
                }
            }
        }
        if (!matched) continue;
        if (typed.isASCII()) matchedEntries.push_back(p);
        (exact ? exactMatches : matches)
            .push_back({p, static_cast<std::uint32_t>(hitStart),
                        static_cast<std::uint32_t>(hitBuffer.size() - hitStart), static_cast<std::int32_t>(prefix)});
    }
    if (typed.isASCII()) {
        last.index = index;
        last.typed = typed.text();
        last.pinyin = pinyinMatching;
        last.entries = std::move(matchedEntries);
    } else {
        // Forgetting the matches makes the next keystroke scan the whole index, as narrowing needs
        // a non-empty remembered word.
        last = LastMatches{};
    }

    // Exact matches first, in list order; then by type priority and longer prefix, each group
    // in the index's order (a stable counting sort: the matches were found in that order).
    std::sort(exactMatches.begin(), exactMatches.end(), [&](const RankedMatch& a, const RankedMatch& b) {
        return index->candidateAt(a.entry) < index->candidateAt(b.entry);
    });
    // A prefix can be 0 to n characters long, so each of the 16 priority classes gets n + 1
    // groups, longest prefix first. With n = 3, class 2 and prefix 3 fall in group 8, and prefix 1
    // in group 10.
    const std::size_t prefixes = n + 1;
    std::vector<std::size_t> starts(16 * prefixes + 1, 0);
    auto groupOf = [&](const RankedMatch& match) {
        const auto prefix = static_cast<std::size_t>(std::clamp<long>(match.prefix, 0, static_cast<long>(n)));
        return index->priorityClass(match.entry) * prefixes + (n - prefix);
    };
    // Counts are stored one place further on, so that after the running sum starts[g] is the first
    // slot of group g. Placing a match then advances that slot, which keeps matches of one group
    // in the order they were found.
    for (const RankedMatch& match : matches) ++starts[groupOf(match) + 1];
    for (std::size_t g = 1; g < starts.size(); ++g) starts[g] += starts[g - 1];
    grouped.resize(matches.size());
    for (const RankedMatch& match : matches) grouped[starts[groupOf(match)]++] = match;

    // Equal texts have equal text ranks, so repeated texts are found without reading them.
    std::vector<bool> seenRanks(dedupe ? candidates.size() : 0);
    result.reserve(exactMatches.size() + grouped.size());
    const auto& words = index->candidates();
    for (const auto* list : {&exactMatches, &grouped}) {
        for (const RankedMatch& match : *list) {
            if (dedupe) {
                const std::uint32_t rank = index->textRank(match.entry);
                // The lists are walked from best to worst, so the copy that is kept is the
                // best-ranked one.
                if (seenRanks[rank]) continue;
                seenRanks[rank] = true;
            }
            // Shares the index's ownership instead of touching each word's own count.
            std::shared_ptr<const AutoCompletionWordElement> word(index, words[index->candidateAt(match.entry)].get());
            // The hits are copied out because hitBuffer is reused by the next call on this thread.
            result.push_back({std::move(word), match.prefix,
                              std::vector<long>(hitBuffer.begin() + match.hitStart,
                                                hitBuffer.begin() + match.hitStart + match.hitCount),
                              list == &exactMatches});
        }
    }
    return result;
}

}  // namespace

AutoCompletionMatchList matchAutoCompletionWords(const std::string& typedWord, bool listAllWhenEmpty,
                                                 const AutoCompletionWordList& candidates, bool pinyinMatching) {
    // No index is passed, so one is built on each call with a typed word, and repeated texts are
    // kept.
    return rankedMatches(typedWord, listAllWhenEmpty, candidates, {}, pinyinMatching, false);
}

AutoCompletionMatchList matchAutoCompletionWords(const std::string& typedWord, bool listAllWhenEmpty,
                                                 const AutoCompletionWordList& candidates) {
    return matchAutoCompletionWords(typedWord, listAllWhenEmpty, candidates, isPinyinMatchingEnabled());
}

// States for two matches the order that rankedMatches reaches by grouping. Two exact matches
// compare as equivalent, so a sort with this function has to be stable to keep them in list order.
bool compareAutoCompletionMatches(const AutoCompletionMatchElement& a, const AutoCompletionMatchElement& b) {
    if (a.isExactMatch != b.isExactMatch) return a.isExactMatch;
    if (a.isExactMatch) return false;  // exact matches keep their order
    const AutoCompletionWordElement& wa = *a.wordElement;
    const AutoCompletionWordElement& wb = *b.wordElement;
    const int pa = autoCompletionWordTypePriority(wa.type());
    const int pb = autoCompletionWordTypePriority(wb.type());
    if (pa != pb) return pa > pb;
    if (a.prefixMatchLength != b.prefixMatchLength) return a.prefixMatchLength > b.prefixMatchLength;
    // Reached only with equal priorities. No other type shares the priority of keyword, so either
    // both words are keywords or neither is.
    if (wa.type() == AutoCompletionWordType::keyword && wb.type() == AutoCompletionWordType::keyword)
        return wa.keywordOrder() < wb.keywordOrder();
    if (wa.characterCount() != wb.characterCount()) return wa.characterCount() < wb.characterCount();
    return wa.text() < wb.text();
}

AutoCompletionMatchList dedupeAutoCompletionMatches(AutoCompletionMatchList list) {
    SeenTexts seen(list.size());
    AutoCompletionMatchList kept;
    kept.reserve(list.size());
    // The pointer is read before the match is moved; the word stays alive in kept, so the pointer
    // held by seen remains valid.
    for (auto& match : list)
        if (seen.insert(match.wordElement.get())) kept.push_back(std::move(match));
    return kept;
}

// The list's address and size tell whether it was replaced since the index was built. Changing a
// word in place alters neither, so generalWords has to be replaced as a whole. The lock is held
// while building, so threads asking at the same time get one index; the shared pointer keeps it
// usable after a later rebuild.
std::shared_ptr<const AutoCompletionSearchIndex> AutoCompletionWords::generalWordsIndex() const {
    const std::lock_guard lock(indexMutex_);
    if (!generalIndex_ || indexedData_ != generalWords.data() || indexedSize_ != generalWords.size()) {
        generalIndex_ = std::make_shared<const AutoCompletionSearchIndex>(generalWords);
        indexedData_ = generalWords.data();
        indexedSize_ = generalWords.size();
    }
    return generalIndex_;
}

// For "main.users.na" the qualifiers are "users" and "main": the fields of all tables named users
// are taken and then reduced to those of main. For "main." alone the database branch lists tables
// and views. A single qualifier naming both a database and a table is taken as the database. An
// unknown qualifier leaves no candidates and so gives an empty list.
AutoCompletionMatchList AutoCompletionWords::matches(const std::string& beforeDotWord,
                                                     const std::string& beforeBeforeDotWord,
                                                     const std::string& typingWord) const {
    const std::string q1 = lowerCasedText(beforeDotWord);
    const std::string q2 = lowerCasedText(beforeBeforeDotWord);
    AutoCompletionWordList candidates;
    if (q2.empty() && databaseNames.count(q1)) {
        for (const auto& word : generalWords)
            if ((word->type() == AutoCompletionWordType::tableName ||
                 word->type() == AutoCompletionWordType::viewName) &&
                word->databaseName() == q1)
                candidates.push_back(word);
        return matchAutoCompletionWords(typingWord, true, candidates);
    }
    if (const auto it = tableFieldsDict.find(q1); it != tableFieldsDict.end()) {
        for (const auto& word : it->second)
            if (q2.empty() || word->databaseName() == q2) candidates.push_back(word);
    }
    // Tables of the same name in several databases often share field names; with duplicates
    // dropped, "users." offers a common id once.
    return rankedMatches(typingWord, true, candidates, {}, isPinyinMatchingEnabled(), true);
}

// Without a dot something must have been typed, while after a dot an empty word lists everything
// the qualifier allows. The final check compares letter case too: typing "select" still offers a
// lone "SELECT", but typing "SELECT" then gives nothing.
AutoCompletionMatchList suggestionsForNearWord(const std::optional<CMNearWord>& nearWord,
                                               const AutoCompletionWords& words) {
    if (!nearWord) return {};
    const std::optional<std::string>& typing = nearWord->typingWord;
    AutoCompletionMatchList list;
    if (!nearWord->containsDot) {
        if (!typing) return {};
        list = rankedMatches(*typing, false, words.generalWords, words.generalWordsIndex(), isPinyinMatchingEnabled(),
                             true);
    } else {
        list = words.matches(dequoteSQLText(nearWord->beforeDotWord.value_or("")),
                             dequoteSQLText(nearWord->beforeBeforeDotWord.value_or("")), typing.value_or(""));
    }
    // A word already typed in full is not offered again.
    if (list.size() == 1 && typing && list.front().wordElement->text() == *typing) return {};
    return list;
}

// Table and view names go into the general list before the field words. Views add their names
// only; their columns are not read. Names used for lookup are lower-cased here in the same way as
// the qualifiers in AutoCompletionWords::matches, and the two must stay alike.
void fillAutoCompletionTableFields(const CMDatabaseProtocol& database, const std::string& name,
                                   AutoCompletionWords& words) {
    const std::string n = lowerCasedText(name);
    const auto tables = database.tables() ? database.tables()->tables() : SharedList<CMDatabaseTableKindProtocol>{};
    const auto views = database.views() ? database.views()->tables() : SharedList<CMDatabaseTableKindProtocol>{};
    for (const auto& table : tables)
        words.generalWords.push_back(
            std::make_shared<AutoCompletionWordElement>(table->name(), AutoCompletionWordType::tableName, n));
    // Recorded even when the database has no tables, so that its name is still treated as a
    // database qualifier.
    words.databaseNames.insert(n);
    for (const auto& view : views)
        words.generalWords.push_back(
            std::make_shared<AutoCompletionWordElement>(view->name(), AutoCompletionWordType::viewName, n));
    for (const auto& table : tables) {
        // Tables of the same name from several databases add to one list; the database name in
        // each word tells them apart. Each field word is one object shared by this list and
        // generalWords.
        AutoCompletionWordList& fields = words.tableFieldsDict[lowerCasedText(table->name())];
        for (const auto& field : table->tableInfo()) {
            if (!field) continue;
            auto word = std::make_shared<AutoCompletionWordElement>(field->name, AutoCompletionWordType::fieldName, n);
            fields.push_back(word);
            words.generalWords.push_back(std::move(word));
        }
    }
}

// The order of the steps matters, as exact matches are later listed in build order. Without a
// database only keywords and data types are added.
std::shared_ptr<AutoCompletionWords> makeAutoCompletionWords(const CMDatabaseProtocol* database,
                                                             PreferencesFormatQueryKeywordStyle keywordStyle,
                                                             const std::vector<std::string>& dataTypes) {
    auto words = std::make_shared<AutoCompletionWords>();
    // Both keyword lists go through this, so a keyword found in both gets the same spelling twice
    // and is reduced to one suggestion when duplicates are dropped.
    const auto keywordCase = [&](const std::string& keyword) {
        return keywordStyle == PreferencesFormatQueryKeywordStyle::lowerCase ? keyword : upperCasedASCII(keyword);
    };
    for (const std::string& keyword : commonSQLKeywords())
        words->generalWords.push_back(std::make_shared<AutoCompletionWordElement>(
            keywordCase(keyword), AutoCompletionWordType::highPriorityKeyword, std::string()));
    if (database) {
        fillAutoCompletionTableFields(*database, "main", *words);
        std::vector<std::string> aliases;
        for (const auto& attached : database->attachedDatabases()) {
            if (!attached || !attached->database) continue;
            fillAutoCompletionTableFields(*attached->database, attached->alias, *words);
            aliases.push_back(attached->alias);
        }
        // Database names are offered only when something is attached; "main" then joins the
        // aliases.
        if (!aliases.empty()) {
            aliases.push_back("main");
            for (const std::string& alias : aliases)
                words->generalWords.push_back(std::make_shared<AutoCompletionWordElement>(
                    alias, AutoCompletionWordType::databaseName, std::string()));
        }
    }
    for (const std::string& type : dataTypes)
        words->generalWords.push_back(std::make_shared<AutoCompletionWordElement>(
            upperCasedASCII(type), AutoCompletionWordType::dataType, std::string()));
    for (const std::string& keyword : sqlKeywords())
        words->generalWords.push_back(std::make_shared<AutoCompletionWordElement>(
            keywordCase(keyword), AutoCompletionWordType::keyword, std::string()));
    // Has to follow the last addition, since a change to the list would make the index outdated.
    words->generalWordsIndex();  // ready before the first keystroke
    return words;
}

std::shared_ptr<AutoCompletionWords> makeAutoCompletionWords(const CMDatabaseProtocol* database) {
    // The keyword style is read once here, so a changed preference shows only in lists built
    // afterwards.
    return makeAutoCompletionWords(database, Preferences::formatQuery().keywordStyle(), availableColumnDataTypes());
}

}  // namespace cobblemere
