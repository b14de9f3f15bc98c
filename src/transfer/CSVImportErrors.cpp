/*
 * Holds the fixed errors of the CSV import, each built on the first call of its function and then
 * handed out by reference, with the message text localized at that moment.
 */
#include "transfer/CSVImportErrors.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

const SQLiteError& csvImportMissingDataError() {
    static const SQLiteError error{1001, localizedString("Please specify a CSV file or a piece of CSV Text.")};
    return error;
}

const SQLiteError& csvImportNoRecordsError() {
    // Shares code 1001 with the missing-data error, so only the message distinguishes them.
    static const SQLiteError error{1001, localizedString("The CSV file has no records.")};
    return error;
}

const SQLiteError& csvImportLoadDataError() {
    static const SQLiteError error{1002, localizedString("Load data error.")};
    return error;
}

const SQLiteError& csvImportBusyError() {
    static const SQLiteError error{-1, localizedString("An import is already running.")};
    return error;
}

}  // namespace cobblemere
