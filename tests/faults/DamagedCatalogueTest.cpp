/*
 * Loads 300 damaged copies of a good catalogue file through the console window and checks that
 * each load ends with at most one message, a readable one, and with the pointer restored. Damage
 * makes the copies from bytes it holds in memory, and they are written one after another to the
 * same file name. The fixture writes the good file before it opens the console; that file is left
 * as it was, so loading it at the end shows that the window still works.
 */
#include "CatalogueFiles.h"
#include "ComboEntries.h"
#include "ConsoleFixture.h"
#include "FaultSupport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies of a good file damaged at offsets drawn from a fixed seed: single
// bytes changed, runs of bytes overwritten, the file cut short. Most of a Jet
// file's pages are free space, so half of the damage lands on the bytes the
// writer set (page headers, row offsets, table definitions, data).
class Damage {
public:
    explicit Damage(std::string good) : good_(std::move(good))
    {
        // The good file has to hold at least one byte that is not zero, or written_ stays empty
        // and draw() divides by zero.
        for (std::size_t i = 0; i < good_.size(); ++i)
            if (good_[i] != 0)
                written_.push_back(i);
    }

    std::string byteChanged()
    {
        std::string bytes = good_;
        // Drawn from 1 to 255, since xor with 0 would leave the byte as it was.
        bytes[target()] ^= static_cast<char>(1 + draw(255));
        return bytes;
    }
    std::string runOverwritten()
    {
        std::string bytes = good_;
        const std::size_t start = target();
        // A run of 2 to 256 bytes, shorter where it meets the end of the file.
        const std::size_t end = std::min(bytes.size(), start + 2 + draw(255));
        for (std::size_t i = start; i < end; ++i)
            bytes[i] = static_cast<char>(draw(256));
        return bytes;
    }
    // Keeps 0 to size - 1 bytes, so the copy is shorter than the good file and may be empty.
    std::string truncated() { return good_.substr(0, draw(good_.size())); }

private:
    std::size_t draw(std::size_t below) { return random_() % below; }
    std::size_t target() { return draw(2) == 0 ? written_[draw(written_.size())] : draw(good_.size()); }

    std::string good_;
    std::vector<std::size_t> written_;
    // The fixed seed gives the same variants in each run. The kinds draw from one sequence, so
    // changing their order or a count changes the variants that follow.
    std::mt19937 random_{7151};
};

class DamagedCatalogue : public ConsoleFixture {
public:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        std::filesystem::create_directories(dbFolder());
        writeAccessCatalogue(dbFile("Site.mdb"), threeDevices());
        openConsole();
        controls().catalogue.OptDB[1]->click();
    }
    std::filesystem::path dbFile(const std::string& name) const { return dbFolder() + "/" + name; }

    void load(const std::string& fileName)
    {
        // Cleared so that the boxes counted afterwards are those of this load.
        dialogs.boxes.clear();
        controls().catalogue.txtDBName->setText(QString::fromStdString(fileName));
        controls().catalogue.cmdLoadDevice->click();
    }
    QStringList listed() const { return entriesOf(controls().catalogue.cboDevice); }
};

TEST_F(DamagedCatalogue, EachDamagedFileLoadsOrIsReportedReadablyAndTheWindowGoesOn)
{
    Damage damage(readFile(dbFile("Site.mdb")));
    struct Kind {
        const char* name;
        std::string (Damage::*make)();
        int variants;
    };
    const Kind kinds[] = {{"byte changed", &Damage::byteChanged, 150},
                          {"run overwritten", &Damage::runOverwritten, 100},
                          {"cut short", &Damage::truncated, 50}};
    int reported = 0;
    for (const Kind& kind : kinds) {
        for (int variant = 0; variant < kind.variants; ++variant) {
            SCOPED_TRACE(std::string(kind.name) + " #" + std::to_string(variant));
            writeFile(dbFile("Damaged.mdb"), (damage.*kind.make)());
            load("Damaged.mdb");
            ASSERT_LE(dialogs.boxes.size(), 1u);
            if (!dialogs.boxes.empty()) {
                ++reported;
                expectReadable(dialogs.boxes[0]);
            }
            ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy pointer is restored";
        }
    }
    EXPECT_GT(reported, 0) << "no damage reached the reader: the variants test nothing";

    load("Site.mdb");
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    EXPECT_EQ(listed(), (QStringList{"Front Gate", "Lobby", "Car Park"}));
}

} // namespace
