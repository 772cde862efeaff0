#pragma once
#include <stdexcept>

// What keeps mdbwrite from writing a database: a bad CSV file, a value that
// does not fit its column, a table Access would refuse. Its text says where.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
