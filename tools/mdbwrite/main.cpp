// mdbwrite: writes an Access (Jet 4) database from CSV files, one a table.
#include "CsvTableLoader.h"
#include "JetDatabaseWriter.h"
#include "WriteError.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed verbatim by --help, so options, limits and exit statuses given here have to be kept in
// step by hand with parseArguments, main and the encoder; the 255 for Text, for instance, is
// jet::MaxTextLength.
const char* const Usage = R"(Usage: mdbwrite [--password TEXT | --password-file FILE] --table NAME=FILE.csv [--table ...] OUTPUT.mdb

Writes a new Access 2000-2003 (Jet 4) database OUTPUT.mdb with one table for
each --table, in the order given. OUTPUT.mdb is replaced only when everything
was written; on any fault it is left as it was.

  --table NAME=FILE.csv   a table named NAME from FILE.csv (repeatable)
  --password TEXT         protect the database with this password (at most
                          20 characters; other users of the machine can see
                          command lines, so prefer --password-file)
  --password-file FILE    the password is the first line of FILE
  --help                  show this text

CSV files: comma-separated, UTF-8, fields may be in double quotes (a quote
inside doubled; commas and line breaks allowed inside quotes). The first line
names the columns as Name:Type, for example

  NodeKey:Text(50),NetworkPort:Long,Enabled:Boolean

Types:
  Text(n)    Unicode text of at most n characters, n from 1 to 255
  Long       whole number, -2147483648 to 2147483647
  Integer    whole number, -32768 to 32767
  Single     decimal number such as 1.5 or -2e-3, kept to about 7 digits
  Double     decimal number such as 1.5 or -2e-3, kept to about 15 digits
  Currency   decimal number with at most 4 decimals, such as 12.5 or -0.0001,
             kept exactly; -922337203685477.5808 to 922337203685477.5807
  Boolean    true/false, yes/no or 1/0; never empty
  DateTime   YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS

An empty field is NULL; "" (two quotes) is an empty text. Empty lines are
skipped. A fault names the file, line and column and ends with exit status 1;
bad arguments end with exit status 2.
)";

// Kept apart from WriteError so that main can answer bad arguments with status 2 and a hint at
// --help, while other runtime errors end with status 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Arguments {
    // A vector rather than a map, because the order on the command line is the order of the
    // tables. Repeated names are not filtered out here.
    std::vector<std::pair<std::string, std::string>> tables; // name, file
    // Empty optional means the option was not given, which differs from an option given with an
    // empty text.
    std::optional<std::string> password;
    std::optional<std::string> passwordFile;
    std::string output;
    bool help = false;
};

// Reads the arguments in one pass, then checks what can only be judged once all are known. Options
// and the output file may come in any order; a repeated --password or --password-file replaces the
// earlier value.
Arguments parseArguments(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so --table=Nodes=nodes.csv becomes the option --table with
        // the value Nodes=nodes.csv. The value has to be copied out before erase cuts it off.
        if (argument.starts_with("--") && argument.find('=') != std::string::npos) {
            inlineValue = argument.substr(argument.find('=') + 1);
            argument.erase(argument.find('='));
        }
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                throw UsageError(argument + " needs a value");
            // Advances the loop's own counter, so the value is not read again as an argument. It
            // is taken as it stands, even when it begins with a dash.
            return argv[++i];
        };
        if (argument == "--help" || argument == "-h") {
            arguments.help = true;
        } else if (argument == "--table") {
            const std::string table = value();
            const std::size_t equals = table.find('=');
            // Both sides must be non-empty: "=a.csv" and "Nodes=" are refused. Since the first '='
            // divides them, a file name may contain '=' but a table name cannot.
            if (equals == std::string::npos || equals == 0 || equals + 1 == table.size())
                throw UsageError("--table takes NAME=FILE.csv, not '" + table + "'");
            arguments.tables.emplace_back(table.substr(0, equals), table.substr(equals + 1));
        } else if (argument == "--password") {
            arguments.password = value();
        } else if (argument == "--password-file") {
            arguments.passwordFile = value();
        } else if (argument.starts_with("-") && argument != "-") {
            throw UsageError("unknown option " + argument);
        } else if (!arguments.output.empty()) {
            throw UsageError("more than one output file: '" + arguments.output + "' and '" + argument + "'");
        } else {
            arguments.output = argument;
        }
    }
    // Comes before the checks below so that --help works without a table or an output file.
    if (arguments.help)
        return arguments;
    if (arguments.output.empty())
        throw UsageError("no output file given");
    if (arguments.tables.empty())
        throw UsageError("no --table given");
    if (arguments.password && arguments.passwordFile)
        throw UsageError("give --password or --password-file, not both");
    return arguments;
}

std::string readPasswordFile(const std::string& file)
{
    // Binary mode keeps line ends untranslated, so the '\r' of a CRLF file is handled below in the
    // same way on each platform.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw WriteError("cannot open '" + file + "': " + std::strerror(errno));
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Arguments arguments = parseArguments(argc, argv);
        if (arguments.help) {
            std::cout << Usage;
            return 0;
        }
        // All CSV files are loaded before the writer is called, so a fault in the last one still
        // ends the run before any writing starts.
        std::vector<jet::Table> tables;
        for (const auto& [name, file] : arguments.tables)
            tables.push_back(loadCsvTable(name, file));
        const std::optional<std::string> password
            = arguments.passwordFile ? readPasswordFile(*arguments.passwordFile) : arguments.password;
        jet::writeJetDatabase(arguments.output, tables, password);
        return 0;
    } catch (const UsageError& error) {
        // This handler has to stand before the one for std::runtime_error, the base of UsageError,
        // which would otherwise catch it and return 1.
        std::cerr << "mdbwrite: " << error.what() << "\n(mdbwrite --help shows the usage)\n";
        return 2;
    } catch (const std::runtime_error& failure) {
        std::cerr << "mdbwrite: " << failure.what() << '\n';
        return 1;
    }
}
