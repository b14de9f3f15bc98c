/*
 * Follows a filter tree between FilterExpression objects, JSON text and a file on disk. The
 * reading tests build a document with leaf and document, sometimes damage it, and pass its text
 * through read, which yields a root or an error. The writing tests encode sampleTree and compare
 * the text, the tree read back, the file's contents and its permissions. Errors come back through
 * an optional passed by reference, so a test looks at that as well as the result.
 */
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "data/FilterExpression.h"
#include "data/FilterExpressionPersistence.h"
#include "foundation/CMJSONCoder.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include "TestFiles.h"

namespace cobblemere {
namespace {

// Carries the six keys of a stored node, so a case overrides just the part it is about. An empty
// logic word is the stored form of none.
JSON leaf(std::string field = "a", std::string op = "=", std::string value = "1", std::string logic = "") {
    return JSON{{"enable", true}, {"logicCompoundOperator", logic}, {"field", field}, {"expressionOperator", op},
                {"value", value}, {"childs", JSON::array()}};
}

// Hangs the given node under a neutral root, so a damaged leaf is met one level down. docType and
// version are JSON values, which lets a case pass a wrong type, such as the number 1 for docType.
JSON document(JSON expression, JSON docType = "FilterExpression", JSON version = 1.0) {
    JSON root = leaf("", "LIKE", "", "");
    root["childs"] = JSON::array({std::move(expression)});
    return JSON{{"docType", std::move(docType)}, {"version", std::move(version)}, {"expression", root}};
}

std::shared_ptr<FilterExpression> read(const std::string& text, std::optional<SQLiteError>& error) {
    return FilterExpression::fromJSONText(text, error);
}

TEST(FilterExpressionPersistenceTest, ReaderRules) {
    const std::string invalid = "Invalid File Format.";
    // Erases the key from the inner leaf while the root around it stays complete, which shows that
    // nested nodes are checked too.
    auto without = [](const std::string& key) {
        JSON l = leaf();
        l.erase(key);
        return document(l).dump();
    };
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string message;  // expected message when it is the file-format error
    } cases[] = {
        {"plain", document(leaf()).dump(), true, ""},
        {"keys in any order, extra keys ignored",
         R"({"extra":[1],"expression":{"childs":[],"value":"","expressionOperator":"LIKE","field":"","logicCompoundOperator":"","enable":true,"more":{}},"version":1,"docType":"FilterExpression"})",
         true, ""},
        {"version 2", document(leaf(), "FilterExpression", 2).dump(), true, ""},
        {"version 0.5", document(leaf(), "FilterExpression", 0.5).dump(), true, ""},
        {"REGEXP reads", document(leaf("a", "REGEXP", "^x")).dump(), true, ""},
        {"wrong docType case", document(leaf(), "filterExpression").dump(), false, invalid},
        {"other docType", document(leaf(), "FilterExpressions").dump(), false, invalid},
        {"docType not a string", document(leaf(), 1).dump(), false, ""},
        {"version not a number", document(leaf(), "FilterExpression", "1").dump(), false, ""},
        {"leaf without childs", without("childs"), false, ""},
        {"missing enable", without("enable"), false, ""},
        {"missing value", without("value"), false, ""},
        {"missing field", without("field"), false, ""},
        {"enable as number",
         [] {
             JSON l = leaf();
             l["enable"] = 1;
             return document(l).dump();
         }(),
         false, ""},
        {"lower-case logic word", document(leaf("a", "=", "1", "and")).dump(), false, ""},
        {"unknown operator", document(leaf("a", "==")).dump(), false, ""},
        {"lower-case operator", document(leaf("a", "like")).dump(), false, ""},
        {"missing expression", R"({"docType":"FilterExpression","version":1})", false, ""},
        {"not JSON", "{\"docType\":", false, ""},
        {"blanks only", " \n\t", false, ""},
        {"array document", "[]", false, ""},
    };
    for (const auto& c : cases) {
        std::optional<SQLiteError> error;
        auto root = read(c.text, error);
        EXPECT_EQ(root != nullptr, c.ok) << c.name;
        EXPECT_EQ(error.has_value(), !c.ok) << c.name;
        if (error) {
            EXPECT_EQ(error->code, -1) << c.name;
            EXPECT_FALSE(error->errorDescription.empty()) << c.name;
            // An empty message in a failing case means any text except the file-format one.
            // docType "filterExpression" is a string with the wrong value and must give exactly
            // "Invalid File Format."; docType 1 has the wrong type and must give another
            // description.
            if (!c.message.empty())
                EXPECT_EQ(error->errorDescription, c.message) << c.name;
            else
                EXPECT_NE(error->errorDescription, invalid) << c.name;
        }
    }
}

TEST(FilterExpressionPersistenceTest, EmptyTextIsADefaultRoot) {
    // Starts with an old error in place, so the test fails if a successful read leaves it there.
    // Text of length zero is the special case; the blanks-only text in ReaderRules is an error.
    std::optional<SQLiteError> error = SQLiteError{1, "stale"};
    auto root = read("", error);
    ASSERT_TRUE(root);
    EXPECT_FALSE(error);
    EXPECT_TRUE(root->childs().empty());
    EXPECT_TRUE(root->enable());
    EXPECT_EQ(root->logicCompoundOperator(), FilterLogicCompoundOperator::and_);
    EXPECT_EQ(root->whereClause(true), "");
}

TEST(FilterExpressionPersistenceTest, LoadKeepsStoredValuesAndLogicWords) {
    // A value stored under IS NULL survives the load and is written back; a first condition
    // stored with OR keeps the word but never prints it.
    std::optional<SQLiteError> error;
    // Assigning IS NULL through setExpressionOperator empties the value, so loading must end with
    // "kept" still in the node.
    auto root = read(document(leaf("a", "IS NULL", "kept", "OR")).dump(), error);
    ASSERT_TRUE(root) << error->errorDescription;
    const auto& first = root->childs().at(0);
    EXPECT_EQ(first->value(), "kept");
    EXPECT_EQ(first->logicCompoundOperator(), FilterLogicCompoundOperator::or_);
    EXPECT_EQ(first->parent(), root);
    EXPECT_EQ(root->whereClause(true), "a IS NULL");
    EXPECT_EQ(root->persistenceElement().childs.at(0).value, "kept");
}

// Holds what encoding or reading could lose: quotes, a slash, a backslash, control characters, a
// non-ASCII letter, a disabled node and nesting. The longest chain is root, b, deep and the SQL
// node under it.
std::shared_ptr<FilterExpression> sampleTree() {
    auto root = FilterExpression::make();
    root->setLogicCompoundOperator(FilterLogicCompoundOperator::none);
    auto a = root->appendNewChild();
    a->setField("path/to \"x\"");
    a->setValue("it's ü\n\t\\");
    auto b = root->appendNewChild();
    b->setLogicCompoundOperator(FilterLogicCompoundOperator::or_);
    b->setField("n");
    b->setExpressionOperator(FilterOperator::greaterThan);
    b->setValue("3");
    auto deep = b->appendNewChild();  // three levels below the root
    deep->setEnable(false);
    deep->setExpressionOperator(FilterOperator::regexp);
    deep->appendNewChild()->setExpressionOperator(FilterOperator::sql);
    return root;
}

TEST(FilterExpressionPersistenceTest, WriterFormatAndRoundTrip) {
    auto root = sampleTree();
    // The first check uses rfind with position 0, which matches just at the start of the text.
    // Indentation adds up as document keys at 2 blanks, root keys at 4, child objects at 6 and
    // their keys at 8.
    const std::string text = FilterExpressionPersistence::fromExpression(*root).encodeToJSONString();
    // Pretty-printed with " : ", two blanks per level, keys in record order, "/" escaped.
    EXPECT_EQ(text.rfind("{\n  \"docType\" : \"FilterExpression\",\n  \"version\" : 1.0,\n  \"expression\" : {\n"
                         "    \"enable\" : true,\n    \"logicCompoundOperator\" : \"\",\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\"field\" : \"path\\/to \\\"x\\\"\""), std::string::npos) << text;
    EXPECT_NE(text.find("      {\n        \"enable\" : true,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"childs\" : []"), std::string::npos);
    EXPECT_EQ(JSON::parse(text)["expression"]["childs"][1]["childs"][0]["childs"][0]["expressionOperator"], "SQL");

    std::optional<SQLiteError> error;
    auto back = read(text, error);
    ASSERT_TRUE(back) << error->errorDescription;
    // The elements are compared as well as the clause because a disabled node prints nothing:
    // losing deep or its child would leave the where clause unchanged.
    EXPECT_EQ(back->persistenceElement(), root->persistenceElement());
    EXPECT_EQ(back->whereClause(true), root->whereClause(true));
    EXPECT_EQ(FilterExpressionPersistence::fromExpression(*back).encodeToJSONString(), text);
}

// Builds depth nodes inside one another, counting the root expression as the first. Each "]}"
// closes one childs array and its node, and the last "}" closes the document, so depth 2 ends in
// "]}]}}".
std::string nested(std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open +=
            R"({"enable":true,"logicCompoundOperator":"AND","field":"f","expressionOperator":"=","value":"v","childs":[)";
        close += "]}";
    }
    return R"({"docType":"FilterExpression","version":1,"expression":)" + open + close + "}";
}

TEST(FilterExpressionPersistenceTest, NestingIsBounded) {
    std::optional<SQLiteError> error;
    auto deepest = read(nested(FilterExpressionPersistence::maximumDepth), error);
    ASSERT_TRUE(deepest) << error->errorDescription;
    EXPECT_FALSE(deepest->whereClause(true).empty());
    // maximumDepth nodes still load, one more is refused, and a depth far beyond that has to end
    // in the same ordinary error and not in an exhausted stack.
    for (std::size_t depth : {FilterExpressionPersistence::maximumDepth + 1, std::size_t{100000}}) {
        EXPECT_FALSE(read(nested(depth), error)) << depth;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription, "Invalid File Format.");
    }
}

TEST(FilterExpressionPersistenceTest, WriteToFileFollowsTheUmaskAndWritesThroughALink) {
    const auto folder = testing::makeTempDir("filterlink");
    auto root = sampleTree();
    const std::string expected = FilterExpressionPersistence::fromExpression(*root).encodeToJSONString();
    std::optional<SQLiteError> error;

    // A new file gets what the umask leaves of 0666, as any saved file does.
    const mode_t previous = ::umask(077);
    // The result is kept and asserted later because a failing ASSERT leaves the function at once,
    // and the umask, which belongs to the whole process, would stay 077 for the tests that follow.
    const bool saved = FilterExpressionPersistence::writeToFile(folder / "private.cmfilter", *root, error);
    ::umask(previous);
    ASSERT_TRUE(saved);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "private.cmfilter").c_str(), &info), 0);
    // 0666 without the bits of 077 is 0600; the mask 0777 drops the file-type bits that stat also
    // returns.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A filter kept in another folder and linked here: the link stays and its target is written.
    testing::writeFile(folder / "shared" / "orders.cmfilter", "old");
    std::filesystem::create_symlink("shared/orders.cmfilter", folder / "orders.cmfilter");
    ASSERT_TRUE(FilterExpressionPersistence::writeToFile(folder / "orders.cmfilter", *root, error));
    // symlink_status looks at the link itself, where status would follow it. Renaming a new file
    // onto the link's own path would replace the link, and this check would fail.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "orders.cmfilter")));
    EXPECT_EQ(testing::readFile(folder / "shared" / "orders.cmfilter"), expected);
}

TEST(FilterExpressionPersistenceTest, WriteToFileReplacesWholeAndKeepsNoTemporaryFiles) {
    const auto folder = testing::makeTempDir("filter");
    const auto file = folder / "saved.cmfilter";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    auto root = sampleTree();
    std::optional<SQLiteError> error;
    ASSERT_TRUE(FilterExpressionPersistence::writeToFile(file, *root, error)) << error->errorDescription;
    EXPECT_EQ(testing::readFile(file), FilterExpressionPersistence::fromExpression(*root).encodeToJSONString());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // A replaced file keeps its own mode: 0640 differs from the 0644 that a common umask of 022
    // would give a new file.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A folder that does not exist: an error, and nothing written.
    EXPECT_FALSE(FilterExpressionPersistence::writeToFile(folder / "missing" / "x.cmfilter", *root, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -1);
    // The target is a folder: the rename fails, the folder is untouched and no temporary file stays.
    std::filesystem::create_directory(folder / "dir.cmfilter");
    std::ofstream(folder / "dir.cmfilter" / "inside") << "x";
    EXPECT_FALSE(FilterExpressionPersistence::writeToFile(folder / "dir.cmfilter", *root, error));
    EXPECT_EQ(testing::readFile(folder / "dir.cmfilter" / "inside"), "x");
    // The two entries are saved.cmfilter and dir.cmfilter: neither failed write left a file, and
    // "missing" was not created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

}  // namespace
}  // namespace cobblemere
