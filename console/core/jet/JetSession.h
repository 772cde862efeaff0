#pragma once
#include <memory>

class ConnectionProperties;
class DatabaseSession;

// Opens the Access file named by "Data Source" (backslashes read as folder
// separators, ".." left to the file system). The file's tables are read into
// a private SQLite database, as virtual tables over the rows as the reader
// streamed them (StreamedTables), where queries then run unchanged. When the
// file carries a database password, "Jet OLEDB:Database Password" must match.
std::shared_ptr<DatabaseSession> openJetSession(const ConnectionProperties& properties);
