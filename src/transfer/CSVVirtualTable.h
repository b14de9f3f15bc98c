#pragma once

#include <sqlite3.h>

namespace cobblemere {

struct SQLite3Lib;

// The read-only virtual-table module "cobblemere_csv": CSV text as a table of TEXT columns.
//   CREATE VIRTUAL TABLE t USING cobblemere_csv(filename = 'x.csv' | data = '…'
//       [, separator = ';'] [, header [= yes|no]] [, columns = N] [, schema = 'CREATE TABLE …'])
extern const sqlite3_module cobblemereCSVModule;

// Registers the module on the connection; SQLite's result code.
int registerCSVModule(sqlite3* db);

// Installs registerCSVModule as the connection layer's CSV-module registration. Idempotent.
void installCSVModuleRegistration();

}  // namespace cobblemere
