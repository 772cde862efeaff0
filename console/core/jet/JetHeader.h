#pragma once
#include <cstdint>
#include <string>

// What the first page of an Access file says about it. Reading it needs no
// libmdb, so a file that is missing, no Jet database or cut short is turned
// away before libmdb sees it.
struct JetHeader {
    int jetVersion = 0;        // 0 for Jet 3, 1 for Jet 4
    std::string password;      // the database password, empty when none is set
    std::uintmax_t fileSize = 0;

    // Fails with a Jet-style description naming the path.
    static JetHeader read(const std::string& path);
};
