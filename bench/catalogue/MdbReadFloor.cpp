// The floor of reading a catalogue with libmdb: one process that opens the
// file, reads its table catalogue, and for each table named binds every
// column, fetches every row and has libmdb turn every value into text.
// Prints the time from the open to the last value in microseconds, then the
// number of rows of each table.
//
// Usage: catalogue_read_floor FILE TABLE...
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <mdbtools.h> // after the C++ headers: it opens an extern "C" block around glib's

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE TABLE...\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    MdbHandle* mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<long> rowCounts;
    std::size_t textBytes = 0;
    for (int t = 2; t < argc; ++t) {
        MdbTableDef* table = mdb_read_table_by_name(mdb, argv[t], MDB_TABLE);
        if (!table || !mdb_read_columns(table)) {
            std::fprintf(stderr, "no table %s\n", argv[t]);
            return 1;
        }
        const unsigned columns = table->num_cols;
        std::vector<std::unique_ptr<char[]>> values(columns);
        std::vector<int> lengths(columns);
        for (unsigned c = 0; c < columns; ++c) {
            values[c] = std::make_unique<char[]>(MDB_BIND_SIZE);
            mdb_bind_column(table, static_cast<int>(c + 1), values[c].get(), &lengths[c]);
        }
        mdb_rewind_table(table);
        long rows = 0;
        while (mdb_fetch_row(table)) {
            ++rows;
            for (unsigned c = 0; c < columns; ++c)
                textBytes += static_cast<std::size_t>(lengths[c]);
        }
        rowCounts.push_back(rows);
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.1f", std::chrono::duration<double, std::micro>(elapsed).count());
    for (long rows : rowCounts)
        std::printf(" %ld", rows);
    std::printf("\n");
    return textBytes > 0 ? 0 : 1;
}
