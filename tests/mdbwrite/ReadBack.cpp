#include "ReadBack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mdbtools.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace {

std::string typeName(const std::string& kind, int textBytes)
{
    if (kind == "text")
        return "Text(" + std::to_string(textBytes / 2) + ")";
    if (kind == "long")
        return "Long";
    if (kind == "integer")
        return "Integer";
    if (kind == "float")
        return "Single";
    if (kind == "double")
        return "Double";
    if (kind == "currency")
        return "Currency";
    if (kind == "boolean")
        return "Boolean";
    if (kind == "datetime")
        return "DateTime";
    return "unexpected " + kind;
}

std::string libmdbKind(int type)
{
    switch (type) {
    case MDB_TEXT: return "text";
    case MDB_LONGINT: return "long";
    case MDB_INT: return "integer";
    case MDB_FLOAT: return "float";
    case MDB_DOUBLE: return "double";
    case MDB_MONEY: return "currency";
    case MDB_BOOL: return "boolean";
    case MDB_DATETIME: return "datetime";
    default: return "code " + std::to_string(type);
    }
}

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string formatDouble(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

std::string formatSingle(float value)
{
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

float toSingle(const std::string& text)
{
    float value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        throw std::runtime_error("'" + text + "' is no Single");
    return value;
}

ReadDatabase readWithLibmdb(const std::filesystem::path& file)
{
    const std::unique_ptr<MdbHandle, void (*)(MdbHandle*)> mdb(mdb_open(file.c_str(), MDB_NOFLAGS), mdb_close);
    if (!mdb)
        throw std::runtime_error("libmdb cannot open " + file.string());
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_words(mdb.get());
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw std::runtime_error("libmdb cannot read the catalog of " + file.string());
    ReadDatabase database;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry))
            continue;
        const std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> table(mdb_read_table(entry), mdb_free_tabledef);
        if (!table || !mdb_read_columns(table.get()))
            throw std::runtime_error(std::string("libmdb cannot read table ") + entry->object_name);
        ReadTable read;
        read.name = entry->object_name;
        std::vector<std::vector<char>> buffers(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
        std::vector<MdbColumn*> columns;
        for (unsigned c = 0; c < table->num_cols; ++c) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            columns.push_back(column);
            read.columns.emplace_back(column->name, typeName(libmdbKind(column->col_type), column->col_size));
            mdb_bind_column(table.get(), static_cast<int>(c + 1), buffers[c].data(), nullptr);
        }
        mdb_rewind_table(table.get());
        while (mdb_fetch_row(table.get())) {
            std::vector<std::optional<std::string>> row;
            for (unsigned c = 0; c < table->num_cols; ++c) {
                const std::string text = buffers[c].data();
                if (columns[c]->col_type == MDB_BOOL)
                    row.emplace_back(text == "TRUE" ? "true" : "false");
                else if (columns[c]->cur_value_len == 0)
                    row.emplace_back(std::nullopt);
                else if (columns[c]->col_type == MDB_FLOAT)
                    row.emplace_back(formatSingle(toSingle(text)));
                else if (columns[c]->col_type == MDB_DOUBLE)
                    row.emplace_back(formatDouble(std::stod(text), 16));
                else
                    row.emplace_back(text);
            }
            read.rows.push_back(std::move(row));
        }
        database.tables.push_back(std::move(read));
    }
    return database;
}

CommandResult runCommand(const std::vector<std::string>& arguments)
{
    const std::filesystem::path out = std::filesystem::temp_directory_path()
        / ("mdbwrite-out-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::path err = out;
    err += ".err";
    std::string command;
    for (const std::string& argument : arguments)
        command += shellQuoted(argument) + " ";
    command += ">" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    const int status = std::system(command.c_str());
    CommandResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

ReadDatabase readWithMdbReader(const std::filesystem::path& file, const std::optional<std::string>& password)
{
    if (!std::filesystem::is_directory(std::filesystem::path(MDB_READER_MODULES) / "mdb-reader"))
        throw std::runtime_error(std::string(MDB_READER_MODULES)
                                 + "/mdb-reader is missing: ./test.sh fetches the test data (scripts/test-data.sh)");
    std::vector<std::string> command{"node", MDB_READER_SCRIPT, MDB_READER_MODULES, file.string()};
    if (password)
        command.push_back(*password);
    const CommandResult result = runCommand(command);
    if (result.status != 0)
        throw std::runtime_error("mdb-reader failed: " + result.err);
    const QJsonObject document = QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
    ReadDatabase database;
    if (document["password"].isString())
        database.password = document["password"].toString().toStdString();
    for (const QJsonValue& tableValue : document["tables"].toArray()) {
        const QJsonObject tableObject = tableValue.toObject();
        ReadTable table;
        table.name = tableObject["name"].toString().toStdString();
        std::vector<std::string> kinds;
        for (const QJsonValue& column : tableObject["columns"].toArray()) {
            const std::string kind = column["type"].toString().toStdString();
            kinds.push_back(kind);
            table.columns.emplace_back(column["name"].toString().toStdString(),
                                       typeName(kind, column["size"].toInt()));
        }
        for (const QJsonValue& rowValue : tableObject["rows"].toArray()) {
            std::vector<std::optional<std::string>> row;
            const QJsonArray values = rowValue.toArray();
            for (qsizetype c = 0; c < values.size(); ++c) {
                const QJsonValue value = values[c];
                if (value.isNull())
                    row.emplace_back(std::nullopt);
                else if (value.isBool())
                    row.emplace_back(value.toBool() ? "true" : "false");
                else if (kinds[c] == "float")
                    row.emplace_back(formatSingle(static_cast<float>(value.toDouble())));
                else if (kinds[c] == "double")
                    row.emplace_back(formatDouble(value.toDouble(), 17));
                else if (value.isDouble())
                    row.emplace_back(std::to_string(value.toInteger()));
                else if (kinds[c] == "datetime")
                    row.emplace_back(value.toString().toStdString().substr(0, 19).replace(10, 1, " "));
                else
                    row.emplace_back(value.toString().toStdString());
            }
            table.rows.push_back(std::move(row));
        }
        database.tables.push_back(std::move(table));
    }
    return database;
}

std::filesystem::path scratchFolder()
{
    // Made at first use, removed when the test process ends.
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("mdbwrite-tests-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}
