// Messages of any shape received from the Jet reader child, as the console
// loads them into its private SQLite database. The input is a run of
// messages, each a 16-bit little-endian length and its bytes; each is handed
// over in its own buffer of exactly its size, so reading past a message's end
// is caught. Loading ends normally or with Failure at the first bad message,
// as the real load stops there.
#include "CatalogueQuery.h"
#include "Failure.h"
#include "Sqlite.h"
#include "TableStreamLoader.h"
#include "TableStreamWriter.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        SqliteDatabase db;
        TableStreamLoader loader(db);
        while (size >= 2) {
            const std::size_t length = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
            const auto message = std::make_unique<char[]>(length);
            std::memcpy(message.get(), data + 2, length);
            loader.receive(std::string_view(message.get(), length));
            data += 2 + length;
            size -= 2 + length;
        }
        loader.finish();
        SqliteStatement query(db, CatalogueQuery);
        while (query.step()) {
        }
    } catch (const Failure&) {
    }
    return 0;
}
