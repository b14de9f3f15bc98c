/*
 * Tests how completion words are gathered and how typed text is turned into a ranked list of them.
 * makeAutoCompletionWords builds the word lists from keywords, data types and the schema of a
 * database with its attachments; nearWordInRange finds the word before the caret, and
 * suggestionsForNearWord picks and orders the matches. Some tests call matchAutoCompletionWords
 * directly to see prefix lengths and hit positions. Databases are real SQLite files made from a
 * script, and their tables and views must be loaded before words are built from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FixtureDatabase.h"
#include "TestEnvironment.h"
#include "database/CMLocalDatabase.h"
#include "editor/AutoCompletionWords.h"

namespace cobblemere {
namespace {

// Writes the schema to a file in a temporary directory, then loads its tables and views. A load
// error is recorded as a test failure but does not stop the caller, which still gets the database.
std::shared_ptr<CMLocalDatabase> makeDatabase(const std::string& name, const char* schema) {
    const auto path = testing::makeTempDir() / (name + ".sqlite");
    testing::runScript(path, schema);
    auto database = std::make_shared<CMLocalDatabase>(path);
    std::optional<SQLiteError> error;
    database->reloadTablesAndViews(error);
    EXPECT_FALSE(error);
    return database;
}

// Keeps the order of the list and its repeats, so comparing the result checks ranking and
// deduplication as well as content.
std::vector<std::string> texts(const AutoCompletionMatchList& list) {
    std::vector<std::string> result;
    for (const auto& match : list) result.push_back(match.wordElement->text());
    return result;
}

std::vector<std::string> texts(const AutoCompletionWordList& list) {
    std::vector<std::string> result;
    for (const auto& word : list) result.push_back(word->text());
    return result;
}

// Passed in by the tests, so their number is part of the expected counts and offsets: these four
// fill places 15 to 18 when there is no database.
const std::vector<std::string> dataTypes = {"INTEGER", "REAL", "TEXT", "BLOB"};

// Without a database the list is 15 keywords, the four data types, then 142 more keywords, so
// place 19 is the first after the types. The original style gives upper case like upperCase does,
// and the data types keep their spelling even in the lower case style.
TEST(AutoCompletionWords, KeywordsFollowTheKeywordStyleAndComeWithDataTypes) {
    for (const auto style :
         {PreferencesFormatQueryKeywordStyle::upperCase, PreferencesFormatQueryKeywordStyle::original,
          PreferencesFormatQueryKeywordStyle::lowerCase}) {
        const bool lower = style == PreferencesFormatQueryKeywordStyle::lowerCase;
        const auto words = makeAutoCompletionWords(nullptr, style, dataTypes);
        const auto all = texts(words->generalWords);
        ASSERT_EQ(all.size(), 15u + 4u + 142u);
        EXPECT_EQ(all[0], lower ? "select" : "SELECT");
        EXPECT_EQ(all[4], lower ? "inner join" : "INNER JOIN");
        EXPECT_EQ(all[15], "INTEGER");
        EXPECT_EQ(all[19], lower ? "as" : "AS");
        EXPECT_EQ(all[19 + 30], lower ? "current_timestamp" : "CURRENT_TIMESTAMP");
        EXPECT_TRUE(words->databaseNames.empty());
    }
}

TEST(AutoCompletionWords, SchemaWordsOfTheDatabaseAndItsAttachments) {
    auto main =
        makeDatabase("main", "CREATE TABLE Orders(id, total); CREATE TABLE b(x); CREATE VIEW v AS SELECT 1 AS one;");
    auto aux = makeDatabase("aux", "CREATE TABLE orders(ref, id);");
    main->setAttachedDatabases({std::make_shared<CMAttachedDatabase>(aux, "Aux")});
    const auto words = makeAutoCompletionWords(main.get(), PreferencesFormatQueryKeywordStyle::upperCase, dataTypes);
    const auto all = texts(words->generalWords);
    // Schema words sit between the first 15 keywords and the data types. There are 11 of them
    // here; the slice takes 13 so that INTEGER and REAL show where they end. Tables come in name
    // order regardless of case, b before Orders, then views, then fields table by table, then the
    // attachment's words and the database names.
    const std::vector<std::string> schema(all.begin() + 15, all.begin() + 15 + 13);
    EXPECT_EQ(schema, (std::vector<std::string>{"b", "Orders", "v", "x", "id", "total", "orders", "ref", "id", "Aux",
                                                "main", "INTEGER", "REAL"}));
    // Names are held in lower case here, although the general words keep the spelling Aux.
    EXPECT_EQ(words->databaseNames, (std::set<std::string>{"main", "aux"}));
    // The key is the table name in lower case, so Orders of main and orders of the attachment
    // share one entry. Both id fields stay in it; the database name on the element tells them
    // apart.
    EXPECT_EQ(texts(words->tableFieldsDict.at("orders")), (std::vector<std::string>{"id", "total", "ref", "id"}));
    EXPECT_EQ(words->tableFieldsDict.at("orders")[2]->databaseName(), "aux");
    EXPECT_EQ(words->tableFieldsDict.count("v"), 0u);  // views offer no fields
    // One object for a field in both lists.
    EXPECT_EQ(words->tableFieldsDict.at("b")[0].get(), words->generalWords[15 + 3].get());
}

TEST(AutoCompletionWords, DottedCompletionListsTablesOfADatabaseOrFieldsOfATable) {
    auto main =
        makeDatabase("m", "CREATE TABLE t2(a); CREATE TABLE Orders(id, total, id2); CREATE VIEW v AS SELECT 1;");
    // The file names m and a differ from the names used before the dot, main and aux. The table
    // called main makes the name ambiguous: a bare "main." must still list the database's tables,
    // while "aux.main." reaches this table's field q.
    auto aux = makeDatabase("a", "CREATE TABLE orders(ref, id); CREATE TABLE main(q);");
    main->setAttachedDatabases({std::make_shared<CMAttachedDatabase>(aux, "aux")});
    const auto words = makeAutoCompletionWords(main.get(), PreferencesFormatQueryKeywordStyle::upperCase, dataTypes);
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // A table name alone gathers the fields of both databases with each text once, so the
    // attachment's id is dropped from "orders."; naming the database first limits the list to its
    // own table. Names match in any case and with quotes or brackets around them. Letters after
    // the dot filter the fields: i leaves id and id2.
    const std::vector<Case> cases = {
        {"SELECT main.", {"Orders", "t2", "v"}},
        {"SELECT MAIN.", {"Orders", "t2", "v"}},
        {"SELECT aux.", {"main", "orders"}},
        {"SELECT orders.", {"id", "total", "id2", "ref"}},
        {"SELECT \"Orders\".", {"id", "total", "id2", "ref"}},
        {"SELECT [orders].i", {"id", "id2"}},
        {"SELECT aux.orders.", {"ref", "id"}},
        {"SELECT main.orders.", {"id", "total", "id2"}},
        {"SELECT v.", {}},
        {"SELECT nothing.", {}},
        {"SELECT aux.main.", {"q"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(suggestionsForNearWord(nearWordInRange(c.text, c.text.size()), *words)), c.expected) << c.text;
}

TEST(AutoCompletionWords, RankingPutsExactThenPriorityThenPrefixThenKeywordOrderThenLength) {
    // The id columns are repeated on purpose: two spelled id and one ID, to show that repeats are
    // dropped by exact text, while spellings that differ in case both stay.
    auto db = makeDatabase("r",
                           "CREATE TABLE A(id, sel_label); CREATE TABLE B(id); CREATE TABLE C(ID); "
                           "CREATE TABLE selections(x);");
    const auto upper = makeAutoCompletionWords(db.get(), PreferencesFormatQueryKeywordStyle::upperCase, dataTypes);
    const auto lower = makeAutoCompletionWords(db.get(), PreferencesFormatQueryKeywordStyle::lowerCase, dataTypes);
    // The min keeps resize from padding a short list with empty strings, which would blur a
    // failure message.
    const auto first = [](const AutoCompletionMatchList& list, std::size_t count) {
        std::vector<std::string> result = texts(list);
        result.resize(std::min(count, result.size()));
        return result;
    };
    const auto suggest = [](const AutoCompletionWords& words, const std::string& typed) {
        return suggestionsForNearWord(nearWordInRange(typed, typed.size()), words);
    };
    // The three share the prefix sel. The table selections has ten characters and the field
    // sel_label nine, so a table goes before a field even when its name is longer.
    EXPECT_EQ(first(suggest(*upper, "sel"), 3), (std::vector<std::string>{"SELECT", "selections", "sel_label"}));
    // Typed letters need not be adjacent, just in order: s, l, c and t are found at 0, 2, 4 and 5
    // of SELECT. The prefix length is 1, because the second letter already differs.
    const auto slct = matchAutoCompletionWords("slct", false, upper->generalWords, false);
    ASSERT_FALSE(slct.empty());
    EXPECT_EQ(slct[0].wordElement->text(), "SELECT");
    EXPECT_EQ(slct[0].prefixMatchLength, 1);
    EXPECT_EQ(slct[0].hitArray, (std::vector<long>{0, 2, 4, 5}));
    // The list is in the order the pairwise ranking rule gives.
    for (const std::string typed : {"s", "id", "e", "x"}) {
        const auto list = matchAutoCompletionWords(typed, false, upper->generalWords, false);
        // Passes when no entry ranks before the one ahead of it, so ties may stand in either order
        // here; the keystroke test below checks ties.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), compareAutoCompletionMatches)) << typed;
    }
    // Exact matches first, repeated texts once.
    EXPECT_EQ(first(suggest(*upper, "id"), 2), (std::vector<std::string>{"id", "ID"}));
    // Keywords of equal prefix keep the keyword list's order in either case.
    const auto keywordsOnly = [](const AutoCompletionMatchList& list) {
        std::vector<std::string> result;
        for (const auto& m : list)
            if (m.wordElement->type() == AutoCompletionWordType::keyword) result.push_back(m.wordElement->text());
        return result;
    };
    // Keywords that start with "a" come first, in list order; those that only contain it follow.
    auto lowerA = keywordsOnly(suggest(*lower, "a"));
    ASSERT_GT(lowerA.size(), 14u);
    // Thirteen keywords start with "a", so place 13 holds the first that merely contains it. It
    // has to be read before the resize cuts it off.
    EXPECT_EQ(lowerA[13], "case");
    lowerA.resize(13);
    EXPECT_EQ(lowerA, (std::vector<std::string>{"as", "alter", "asc", "and", "autoincrement", "all", "action", "add",
                                                "after", "always", "analyze", "attach", "abort"}));
    // ALTER stands before the shorter ASC, so neither length nor the alphabet orders keywords of
    // equal prefix.
    const auto upperA = keywordsOnly(suggest(*upper, "a"));
    ASSERT_GE(upperA.size(), 3u);
    EXPECT_EQ((std::vector<std::string>(upperA.begin(), upperA.begin() + 3)),
              (std::vector<std::string>{"AS", "ALTER", "ASC"}));
    // Equal priority and prefix: the shorter word, then plain byte order.
    EXPECT_EQ(first(suggest(*upper, "x"), 1), (std::vector<std::string>{"x"}));
}

// Keystroke after keystroke, the list is every word that matches in the pairwise ranking rule's
// order (ties in list order), each text once: the same as ranking a full scan of the words.
TEST(AutoCompletionWords, EachKeystrokeRanksLikeTheRuleOverAFullScan) {
    const auto words = makeAutoCompletionWords(nullptr, PreferencesFormatQueryKeywordStyle::upperCase, dataTypes);
    const char* parts[] = {"sel", "Order", "item", "ID", "name", "x", "e", "Ünï", "tab", "select", "id_x"};
    const AutoCompletionWordType types[] = {AutoCompletionWordType::tableName, AutoCompletionWordType::fieldName,
                                            AutoCompletionWordType::viewName, AutoCompletionWordType::others};
    // A fixed seed gives the same words on each run. Unsigned arithmetic wraps, and the shift
    // drops the low bits, which in such a generator repeat in short cycles: without it, the
    // remainder by 2 would just alternate.
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    // The few parts can give one text several times and with different types, which exercises ties
    // and deduplication. For example, id_x is a part itself and also comes from joining id and x.
    for (int i = 0; i < 3000; ++i) {
        std::string text = parts[next() % std::size(parts)];
        if (next() % 2) text += std::string("_") + parts[next() % std::size(parts)];
        if (next() % 3) text += std::to_string(next() % 40);
        words->generalWords.push_back(
            std::make_shared<AutoCompletionWordElement>(text, types[next() % std::size(types)], "main"));
    }
    // Remembers where each word object stands in the list, to settle ties below. The lookup is by
    // pointer, since texts may repeat.
    std::map<const AutoCompletionWordElement*, std::size_t> position;
    for (std::size_t i = 0; i < words->generalWords.size(); ++i) position.emplace(words->generalWords[i].get(), i);

    for (const std::string typed : {"selectid", "id_x1", "xe", "ünï_s", "orde"}) {
        std::vector<AutoCompletionMatchList> lists;
        // Grows the text byte by byte, so the first and fourth steps of "ünï_s" end inside a
        // two-byte letter. The lists are collected in typing order first, and compared in a second
        // loop, so that no full scan runs between two keystrokes.
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            const std::string line = "SELECT " + typed.substr(0, n);
            lists.push_back(suggestionsForNearWord(nearWordInRange(line, line.size()), *words));
        }
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            SCOPED_TRACE(typed.substr(0, n));
            auto expected = matchAutoCompletionWords(typed.substr(0, n), false, words->generalWords, false);
            // Sorting by list position first makes the stable sort that follows leave ties in list
            // order. Deduplication comes last, on the ranked list.
            std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                return position.at(a.wordElement.get()) < position.at(b.wordElement.get());
            });
            std::stable_sort(expected.begin(), expected.end(), compareAutoCompletionMatches);
            expected = dedupeAutoCompletionMatches(std::move(expected));
            const AutoCompletionMatchList& got = lists[n - 1];
            // Stops at a difference in size, since the loop below reads both lists with the same
            // index.
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                // Compares the objects, not the texts, so keeping the wrong one of two words with
                // the same text fails too.
                ASSERT_EQ(got[i].wordElement.get(), expected[i].wordElement.get())
                    << i << " " << got[i].wordElement->text();
                EXPECT_EQ(got[i].prefixMatchLength, expected[i].prefixMatchLength);
                EXPECT_EQ(got[i].hitArray, expected[i].hitArray);
                EXPECT_EQ(got[i].isExactMatch, expected[i].isExactMatch);
            }
        }
    }
}

TEST(AutoCompletionWords, NothingToOfferForBlanksTooLongWordsOrAWordTypedInFull) {
    auto db = makeDatabase("n", "CREATE TABLE unique_name(c);");
    const auto words = makeAutoCompletionWords(db.get(), PreferencesFormatQueryKeywordStyle::upperCase, dataTypes);
    const auto suggest = [&](const std::string& text) {
        return texts(suggestionsForNearWord(nearWordInRange(text, text.size()), *words));
    };
    EXPECT_TRUE(suggest("SELECT ").empty());
    EXPECT_TRUE(suggest("unique_names").empty());
    // The word itself is the sole match, so there is nothing left to complete. In the ranking test
    // a typed id is still listed, but there ID matches as well.
    EXPECT_TRUE(suggest("unique_name").empty());
    // The same letters in another case are worth offering, as accepting the word changes the
    // spelling.
    EXPECT_EQ(suggest("UNIQUE_NAME"), (std::vector<std::string>{"unique_name"}));
    EXPECT_TRUE(suggestionsForNearWord(std::nullopt, *words).empty());
    // An empty text matches nothing, rather than the whole list.
    EXPECT_TRUE(matchAutoCompletionWords("", false, words->generalWords, false).empty());
}

TEST(AutoCompletionWords, MatchesUserPerceivedCharactersIgnoringCaseAndComposition) {
    const AutoCompletionWordList candidates = {
        std::make_shared<AutoCompletionWordElement>("Café", AutoCompletionWordType::tableName, "main"),
        std::make_shared<AutoCompletionWordElement>("STRASSE", AutoCompletionWordType::tableName, "main"),
        std::make_shared<AutoCompletionWordElement>("ÉTÉ", AutoCompletionWordType::tableName, "main"),
    };
    // "e" + combining acute equals the precomposed "é".
    const auto cafe = matchAutoCompletionWords("cafe\u0301", false, candidates, false);
    ASSERT_EQ(cafe.size(), 1u);
    EXPECT_TRUE(cafe[0].isExactMatch);
    const auto ete = matchAutoCompletionWords("été", false, candidates, false);
    ASSERT_EQ(ete.size(), 1u);
    // Positions count characters, not bytes: É takes two bytes in UTF-8, so byte offsets would be
    // 0, 2 and 3.
    EXPECT_EQ(ete[0].hitArray, (std::vector<long>{0, 1, 2}));
    // Five characters cannot be found in the four of Café.
    EXPECT_TRUE(matchAutoCompletionWords("cafée", false, candidates, false).empty());
    EXPECT_EQ(texts(matchAutoCompletionWords("sse", false, candidates, false)), (std::vector<std::string>{"STRASSE"}));
}

TEST(AutoCompletionWords, HanWordsAreFoundByPinyinOnlyWithASimplifiedChineseCollation) {
    const auto han = std::make_shared<AutoCompletionWordElement>("订单 表", AutoCompletionWordType::tableName, "main");
    const auto latin = std::make_shared<AutoCompletionWordElement>("orders", AutoCompletionWordType::tableName, "main");
    // Asserted because the next line reads the value. The space between the Han words has no place
    // in the pinyin, and a Latin name has no pinyin text at all.
    ASSERT_TRUE(han->pinyinText());
    EXPECT_EQ(*han->pinyinText(), "dingdanbiao");
    EXPECT_FALSE(latin->pinyinText());
    const AutoCompletionWordList candidates = {latin, han};
    // The last argument turns pinyin matching on; the same search with false, at the end, finds
    // nothing.
    const auto found = matchAutoCompletionWords("dingdan", false, candidates, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].wordElement, han);
    // The typed letters do not occur in the displayed Han text, so there are no positions to
    // report.
    EXPECT_TRUE(found[0].hitArray.empty());
    EXPECT_TRUE(matchAutoCompletionWords("dingdan", false, candidates, false).empty());

    struct Case {
        std::string locale;
        bool pinyin;
    };
    // Mainland China and Singapore count, Taiwan and Hong Kong do not. Both separators and a
    // trailing encoding are understood, and an empty name or C gives false.
    for (const Case& c : std::vector<Case>{{"zh_CN.UTF-8", true},
                                           {"zh-Hans-SG", true},
                                           {"zh_SG", true},
                                           {"zh_TW", false},
                                           {"zh_HK", false},
                                           {"en_US.UTF-8", false},
                                           {"", false},
                                           {"C", false}})
        EXPECT_EQ(isPinyinMatchingLocale(c.locale), c.pinyin) << c.locale;
}

}  // namespace
}  // namespace cobblemere
