#pragma once
#include <string>

// Reads every user table of the Access file at path with libmdb and returns
// an SQLite database holding the same tables, serialized. Column types map to
// SQLite's (whole numbers INTEGER, floating REAL, Currency and Decimal
// NUMERIC, Date/Time as "YYYY-MM-DD hh:mm:ss" text, Yes/No 1 or 0); OLE
// Object columns are left out. Meant to run in a child process (runIsolated):
// libmdb trusts the file it reads.
std::string copyJetTables(const std::string& path);
