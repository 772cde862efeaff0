#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A database as a reader returned it: column types as "Text(50)", "Long",
// "Integer", "Single", "Double", "Currency", "Boolean", "DateTime"; values as
// text (Single as formatSingle gives it, Currency with four decimals, DateTime
// as "YYYY-MM-DD HH:MM:SS", Boolean as "true"/"false"), NULL as nullopt.
struct ReadTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns; // name, type
    std::vector<std::vector<std::optional<std::string>>> rows;
};

struct ReadDatabase {
    std::optional<std::string> password;
    std::vector<ReadTable> tables;
};

// libmdb cannot tell an empty text from NULL: both come back as nullopt. It
// prints a Double with 16 significant digits. It reports no password.
ReadDatabase readWithLibmdb(const std::filesystem::path& file);

// mdb-reader through Node.js; Doubles come back with 17 significant digits.
ReadDatabase readWithMdbReader(const std::filesystem::path& file,
                               const std::optional<std::string>& password = std::nullopt);

std::string formatDouble(double value, int digits);
// The shortest text that reads back as the same float, and the float a
// decimal text rounds to (subnormal ones too, which std::stof refuses).
std::string formatSingle(float value);
float toSingle(const std::string& text);

// Runs a command through the shell; returns its exit status, output and errors.
struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};
CommandResult runCommand(const std::vector<std::string>& arguments);

// A scratch folder of this test process: tests run as parallel processes,
// so fixed names under the shared temporary folder would collide.
std::filesystem::path scratchFolder();
