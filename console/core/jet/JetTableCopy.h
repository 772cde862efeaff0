#pragma once
#include <string>

class TableStreamWriter;

// Reads every user table of the Access file at path with libmdb and writes it
// to out. Column kinds follow SQLite's (whole numbers Integer, floating Real,
// Currency and Decimal Numeric, Date/Time as "YYYY-MM-DD hh:mm:ss" text,
// Yes/No 1 or 0); OLE Object columns are left out. Meant to run in a child
// process (runIsolated): libmdb trusts the file it reads.
void copyJetTables(const std::string& path, TableStreamWriter& out);
