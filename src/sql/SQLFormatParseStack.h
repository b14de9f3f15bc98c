#pragma once

#include "sql/SQLParseStack.h"

namespace cobblemere {

// The syntactic context the formatter is in; each decides part of its spacing and line breaks.
enum class SQLFormatParseType {
    plain,         // never pushed
    select,        // SELECT starting a line, until the FROM that starts a line
    create,        // CREATE [TEMP|VIRTUAL] TABLE, until the column list closes
    insert,        // INSERT or REPLACE starting a line, until its column list closes
    values,        // VALUES starting a line, until its last tuple closes
    between,       // BETWEEN, until its AND
    caseWhen,      // CASE, until END
    function,      // parenthesis after a function name, operator or argument keyword
    inFunctionLP,  // parenthesis inside function, values or inFunctionLP
    inAs,          // AS followed by a parenthesised query
};

class SQLFormatParseStack : public SQLParseStack<SQLFormatParseType> {};

}  // namespace cobblemere
