#pragma once

#include "transfer/CSVRecordSource.h"

#include <sqlite3.h>

namespace cobblemere {

struct SQLite3Lib;

// The read-only virtual-table module "cobblemere_csv": CSV text as a table of TEXT columns.
//   CREATE VIRTUAL TABLE t USING cobblemere_csv(filename = 'x.csv' | data = '…'
//       [, separator = ';'] [, header [= yes|no]] [, columns = N] [, schema = 'CREATE TABLE …'])
extern const sqlite3_module cobblemereCSVModule;

// Registers the module on the connection; SQLite's result code.
int registerCSVModule(sqlite3* db);

// The import's own flavour of the module, "cobblemere_csv_import": the same arguments, read the
// way the import's record reader reads (a lone CR ends a record, empty lines are skipped), and
// every record with more fields than the table has columns is counted into `dropped`, which
// must outlive the module's tables. Register it again for each import; unregister it after.
int registerCSVImportModule(sqlite3* db, CSVDroppedFields* dropped);
void unregisterCSVImportModule(sqlite3* db);

// Installs registerCSVModule as the connection layer's CSV-module registration. Idempotent.
void installCSVModuleRegistration();

}  // namespace cobblemere
