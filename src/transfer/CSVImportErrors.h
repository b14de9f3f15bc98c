#pragma once

#include "database/SQLiteError.h"

namespace cobblemere {

// 1001 "Please specify a CSV file or a piece of CSV Text." — the source has no content, or
// there is nothing to import.
const SQLiteError& csvImportMissingDataError();
// 1001 "The CSV file has no records." — a source with content but no record to import (only
// empty lines, or a header alone into an existing table).
const SQLiteError& csvImportNoRecordsError();
// 1002 "Load data error." — the CSV could not be turned into records.
const SQLiteError& csvImportLoadDataError();
// -1 "An import is already running." — a second import asked of a busy engine.
const SQLiteError& csvImportBusyError();

}  // namespace cobblemere
