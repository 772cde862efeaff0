#pragma once
#include <string>

class TableStreamWriter;

// Reads every user table of the Access file at path with libmdb and writes it
// to out. Whole numbers go as Integer, Single and Double as their own kinds,
// Yes/No as Boolean 1 or 0; Currency and Decimal as their exact decimal text
// (decimalText), Date/Time as "YYYY-MM-DD hh:mm:ss" text; OLE Object columns
// are left out. Meant to run in a child process (runIsolated): libmdb trusts
// the file it reads.
void copyJetTables(const std::string& path, TableStreamWriter& out);
