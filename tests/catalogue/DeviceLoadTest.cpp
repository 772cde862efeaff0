/*
 * Drives the console's device loading end to end: a test writes a catalogue file, points the
 * window at it, clicks the load button and compares the device list, camera fields and message
 * boxes with the devices written. useAccess() opens the window if needed and chooses the file,
 * then load() empties the recorded boxes and clicks, so what is in dialogs.boxes afterwards
 * belongs to the latest load. The window survives between loads of one test, which is how the
 * tests see what a later load replaces and what it leaves alone. Two tests take the ODBC path
 * instead and set it up through settings before the console opens.
 */
#include "CatalogueFiles.h"
#include "ComboEntries.h"
#include "ConsoleFixture.h"
#include "DataAccess.h"
#include "JetDatabaseWriter.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// The window is not opened in SetUp(), so a test can still change settings or write files first.
// Tests reach it through useAccess() or openConsole().
class DeviceLoad : public ConsoleFixture {
public:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // Tests write their files here before any window exists, so the folder has to be there
        // from the start. An existing folder is no error for create_directories.
        std::filesystem::create_directories(dbFolder());
    }
    // Opens the console on the Access file of that name in the DB folder.
    void useAccess(const std::string& fileName)
    {
        // A second call keeps the same window and only switches the file; reopening would lose the
        // list that the switching tests compare against.
        if (!form)
            openConsole();
        // click() rather than setChecked(), so the button's click handling runs as it would for a
        // user. Index 1 is the Access choice; index 0 is the SQL Server one.
        controls().catalogue.OptDB[1]->click();
        controls().catalogue.txtDBName->setText(QString::fromStdString(fileName));
    }
    void load()
    {
        // Without this a box from an earlier load would be counted again, and the checks for
        // exactly one box would fail after two loads.
        dialogs.boxes.clear();
        controls().catalogue.cmdLoadDevice->click();
        // Checked on every load, failing ones included: Qt returns null only when no override
        // cursor is left on its stack, so a missed restore on an error path shows up here.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy pointer is restored";
    }
    QStringList listed() const { return entriesOf(controls().catalogue.cboDevice); }
    // Null columns are expected as empty text. The dome type is left out because it depends on the
    // device key and can be unselected, so tests check it themselves.
    void expectFieldsOf(const Device& d)
    {
        const auto& c = controls();
        EXPECT_EQ(c.camera.txtDeviceKey->text().toStdString(), d.parentDeviceKey.value_or(""));
        EXPECT_EQ(c.camera.txtDeviceLib->text().toStdString(), d.deviceLib.value_or(""));
        EXPECT_EQ(c.camera.txtDeviceID->text().toStdString(), d.deviceNode.value_or(""));
        EXPECT_EQ(c.camera.txtNodeKey->text().toStdString(), d.nodeKey);
        EXPECT_EQ(c.camera.txtIP->text().toStdString(), d.networkIp.value_or(""));
        EXPECT_EQ(c.camera.txtPort->text().toStdString(), d.networkPort.value_or(""));
        EXPECT_EQ(c.camera.txtAccount->text().toStdString(), d.deviceAccount.value_or(""));
        EXPECT_EQ(c.camera.txtPwd->text().toStdString(), d.devicePassword.value_or(""));
    }
    std::string dbFile(const std::string& name) const { return dbFolder() + "/" + name; }
};

// The first entry is selected by the load itself, and that selection must fill the fields without
// any further action from the test.
TEST_F(DeviceLoad, ThreeDevicesInQueryOrderWithTheFirstSelected)
{
    writeAccessCatalogue(dbFile("Site.mdb"), threeDevices());
    useAccess("Site.mdb");
    load();
    // The streamed text is evaluated only when the expectation fails, that is when a box exists,
    // so front() is not called on an empty list.
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    EXPECT_EQ(listed(), (QStringList{"Front Gate", "Lobby", "Car Park"}));
    EXPECT_EQ(controls().catalogue.cboDevice->currentIndex(), 0);
    expectFieldsOf(threeDevices()[0]);
    EXPECT_EQ(controls().camera.cboDomeType->currentText(), "100");
}

TEST_F(DeviceLoad, PickingAnEntryFillsTheFieldsFromThatRow)
{
    writeAccessCatalogue(dbFile("Site.mdb"), threeDevices());
    useAccess("Site.mdb");
    load();
    // Changing the index in code emits the same index-change signal as a user's pick, which is
    // what makes the window fill the fields.
    controls().catalogue.cboDevice->setCurrentIndex(1);
    expectFieldsOf(threeDevices()[1]);
    EXPECT_EQ(controls().camera.cboDomeType->currentText(), "104");
    // Device key 99 is dome type -1: none selected, the rest still filled.
    controls().catalogue.cboDevice->setCurrentIndex(2);
    expectFieldsOf(threeDevices()[2]);
    // Index -1 is Qt's "nothing selected". It is a valid result here, unlike key 105 in
    // DomeTypeOutsideTheListStopsAfterTheNodeKey, which raises a box.
    EXPECT_EQ(controls().camera.cboDomeType->currentIndex(), -1);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(DeviceLoad, ClosingTheWindowReleasesTheDeviceList)
{
    writeAccessCatalogue(dbFile("Site.mdb"), threeDevices());
    useAccess("Site.mdb");
    load();
    // Has to hold before the close, otherwise the check after it would pass without anything
    // having been released.
    ASSERT_TRUE(form->catalogue().holdsDeviceList());
    // The form is still asked about its list afterwards, so closing must not destroy the object.
    form->close();
    EXPECT_FALSE(form->catalogue().holdsDeviceList());
}

TEST_F(DeviceLoad, ReloadAndSwitchingFiles)
{
    writeAccessCatalogue(dbFile("Site.mdb"), threeDevices());
    std::vector<Device> other = manyDevices(2);
    writeAccessCatalogue(dbFile("Other.mdb"), other);
    useAccess("Site.mdb");
    load();
    // Loading the same file twice must replace the entries: appending would give six names instead
    // of three.
    load();
    EXPECT_EQ(listed(), (QStringList{"Front Gate", "Lobby", "Car Park"}));
    useAccess("Other.mdb");
    load();
    EXPECT_EQ(listed(), (QStringList{"Location 0", "Location 1"}));
    controls().catalogue.cboDevice->setCurrentIndex(1);
    // Entry 1 exists in both catalogues, so this shows that the pick reads the newly loaded rows
    // and not the Lobby row of the earlier list.
    expectFieldsOf(other[1]);
}

// The window tells the player each device's location for the alarm lines of
// its camera's motion: the loaded list's, by node key; a node key the list
// does not hold (typed by hand, or from a list loaded before) stands for
// itself.
TEST_F(DeviceLoad, ThePlayerLearnsTheAlarmLocationOfTheLoadedDevice)
{
    std::vector<Device> site = threeDevices();
    // The escapes are UTF-8 for two characters of three bytes each, so the location must pass
    // through database and window without loss of non-ASCII text.
    site[2].location = "\xE5\xA4\xA7\xE9\x96\x80 #1";
    writeAccessCatalogue(dbFile("Site.mdb"), site);
    writeAccessCatalogue(dbFile("Other.mdb"), manyDevices(2));
    openConsole();
    // The window must have set this callback on opening, before any load, since it is called right
    // below.
    ASSERT_TRUE(player.alarmLocation);
    struct Case {
        const char* nodeKey;
        const char* location;
    };
    const auto expect = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.nodeKey);
            EXPECT_EQ(player.alarmLocation(c.nodeKey), c.location);
        }
    };
    // No list is loaded yet, so even a key that Site.mdb will name comes back unchanged.
    expect({{"A3!B1!C2!D1", "A3!B1!C2!D1"}});
    useAccess("Site.mdb");
    load();
    expect({{"A3!B1!C1!D1", "Front Gate"},
            {"A3!B1!C2!D1", "Lobby"},
            {"A3!B1!C3!D1", "\xE5\xA4\xA7\xE9\x96\x80 #1"},
            {"typed by hand", "typed by hand"},
            {"", ""}});
    useAccess("Other.mdb");
    load();
    // Lobby's key was known a moment ago; after the switch it stands for itself again, so names of
    // the replaced list must not linger.
    expect({{"A3!B1!C2!D1", "A3!B1!C2!D1"}});
}

TEST_F(DeviceLoad, EmptyCatalogueEmptiesTheListsAndChangesNoField)
{
    writeAccessCatalogue(dbFile("Site.mdb"), threeDevices());
    // No devices, but still a readable catalogue: the load succeeds with zero rows and reports
    // nothing.
    writeAccessCatalogue(dbFile("Empty.mdb"), {});
    useAccess("Site.mdb");
    load();
    // Overwrites the address that the first load put in, so any write to the field by the empty
    // load would be noticed.
    controls().camera.txtIP->setText("typed");
    useAccess("Empty.mdb");
    load();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(controls().catalogue.cboDevice->currentIndex(), -1);
    EXPECT_EQ(controls().camera.txtIP->text(), "typed");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(DeviceLoad, DomeTypeOutsideTheListStopsAfterTheNodeKey)
{
    std::vector<Device> devices = threeDevices();
    // Key 104 is still in the dome list, as the picking test shows; 105 is not, so selecting it
    // fails.
    devices[0].deviceKey = "105";
    writeAccessCatalogue(dbFile("Site.mdb"), devices);
    useAccess("Site.mdb");
    // A marker for the order of filling: the node key is written before the dome type is selected
    // and the address after it, so a failed selection leaves this text standing.
    controls().camera.txtIP->setText("previous");
    load();
    ASSERT_EQ(dialogs.boxes.size(), 1u) << "the failed selection is reported";
    EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(controls().camera.txtNodeKey->text().toStdString(), devices[0].nodeKey);
    EXPECT_EQ(controls().camera.txtIP->text(), "previous");
    EXPECT_EQ(listed().size(), 3) << "the load still ends normally";
}

// The locations of the devices, in their order.
QStringList locationsOf(const std::vector<Device>& devices)
{
    // Gives the expected list in the same form as listed(), so the two compare entry by entry.
    QStringList locations;
    for (const Device& d : devices)
        locations << QString::fromStdString(d.location);
    return locations;
}

// Many devices whose three tables each hold them in an order of their own.
// The query looks tblNode and tblDeviceVideo up from tblNodeDevice, so the
// devices come in tblNodeDevice's order: here the reverse of tblNode's.
void writeInThreeOrders(const std::string& file, const std::vector<Device>& devices)
{
    std::vector<jet::Table> tables = catalogueTables(devices);
    // Index 1 is tblNodeDevice, the table that decides the order of the result.
    std::reverse(tables[1].rows.begin(), tables[1].rows.end());
    // Moves the first third to the end: with 2000 rows, row 666 comes first. A lookup that paired
    // rows by position instead of by node key would then mix up devices.
    std::rotate(tables[2].rows.begin(), tables[2].rows.begin() + static_cast<std::ptrdiff_t>(tables[2].rows.size() / 3),
                tables[2].rows.end());
    jet::writeJetDatabase(file, tables);
}

TEST_F(DeviceLoad, ManyDevicesListedInQueryOrderEachFillingItsOwnFields)
{
    std::vector<Device> devices = manyDevices(2000);
    writeInThreeOrders(dbFile("Many.mdb"), devices);
    // Brings the expectation into query order, so entry 0 is the device generated last and indexes
    // match the combo box.
    std::reverse(devices.begin(), devices.end());
    useAccess("Many.mdb");
    load();
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    EXPECT_EQ(listed(), locationsOf(devices));
    EXPECT_EQ(controls().catalogue.cboDevice->currentIndex(), 0);
    expectFieldsOf(devices[0]);
    // Both ends, the middle and a jump back from 1999 to 3, so rows must be reachable in any order
    // and not only forwards.
    for (int entry : {1, 999, 1998, 1999, 3}) {
        SCOPED_TRACE(entry);
        controls().catalogue.cboDevice->setCurrentIndex(entry);
        expectFieldsOf(devices[static_cast<std::size_t>(entry)]);
        EXPECT_EQ(controls().camera.cboDomeType->currentText().toStdString(), *devices[static_cast<std::size_t>(entry)].deviceKey);
    }
}

// A catalogue with a device whose password is null after three good ones.
void writeNullAtTheFourthDevice(const std::string& file)
{
    std::vector<Device> devices = threeDevices();
    devices.push_back(manyDevices(1)[0]);
    // Index 3 is the device the report calls "device 4"; the three before it are complete and can
    // be listed.
    devices[3].devicePassword.reset();
    writeAccessCatalogue(file, devices);
}

// The catalogue's tables without the password column.
void writeWithoutPasswords(const std::string& file)
{
    using jet::ColumnType;
    // Each column is name, type and size, and row values are given as text even for Long columns.
    // One row joined on N1 is needed: with no device to read, the missing column would not come up
    // as a failure of device 1.
    std::vector<jet::Table> tables{
        {"tblNode", {{"NodeKey", ColumnType::Text, 50}, {"Location", ColumnType::Text, 100},
                     {"ParentDeviceKey", ColumnType::Long, 0}}, {{"N1", "Gate", "53"}}},
        {"tblNodeDevice", {{"NodeKey", ColumnType::Text, 50}, {"DeviceKey", ColumnType::Long, 0},
                           {"DeviceLib", ColumnType::Text, 50}, {"ImageID", ColumnType::Long, 0},
                           {"DeviceNode", ColumnType::Long, 0}}, {{"N1", "100", "lib", "1", "1"}}},
        {"tblDeviceVideo", {{"NodeKey", ColumnType::Text, 50}, {"NetworkIP", ColumnType::Text, 50},
                            {"NetworkPort", ColumnType::Long, 0}, {"DeviceAccount", ColumnType::Text, 50}},
         {{"N1", "127.0.0.1", "80", "root"}}}};
    jet::writeJetDatabase(file, tables);
}

// Many devices, the 1501st without an account.
void writeNullAfterManyDevices(const std::string& file)
{
    std::vector<Device> devices = manyDevices(3000);
    // Index 1500 has 1500 complete devices before it, which is why the case expects the locations
    // of manyDevices(1500) and a report for device 1501.
    devices[1500].deviceAccount.reset();
    writeAccessCatalogue(file, devices);
}

// A load that stops part way lists the devices read before the failure,
// selects none, changes no field, and says in one box where and why it stopped.
TEST_F(DeviceLoad, LoadStoppedPartWayListsWhatWasReadAndSaysWhy)
{
    // The entries left in the list, and the pieces of text that must each occur somewhere in the
    // single box.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        QStringList listed;
        std::vector<std::string> mentioned;
    };
    const Case cases[] = {
        {"null value", writeNullAtTheFourthDevice, {"Front Gate", "Lobby", "Car Park"},
         {"device 4", "column DevicePassword", "Invalid use of Null"}},
        {"missing column", writeWithoutPasswords, {},
         {"device 1", "column DevicePassword", data_access_text::ItemNotFound}},
        {"null value after many devices", writeNullAfterManyDevices, locationsOf(manyDevices(1500)),
         {"device 1501", "column DeviceAccount", "Invalid use of Null"}},
    };
    // The window stays open across cases, so the second, which expects no entries, also proves
    // that the first case's three names were removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name each time, so every load has to read the file afresh.
        c.write(dbFile("Site.mdb"));
        useAccess("Site.mdb");
        controls().camera.txtIP->setText("previous");
        load();
        EXPECT_EQ(listed(), c.listed);
        EXPECT_EQ(controls().catalogue.cboDevice->currentIndex(), -1);
        EXPECT_EQ(controls().camera.txtIP->text(), "previous");
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::Critical);
        for (const std::string& part : c.mentioned)
            EXPECT_NE(dialogs.boxes[0].text.find(part), std::string::npos) << dialogs.boxes[0].text;
    }
}

TEST_F(DeviceLoad, UnopenableDatabaseIsReportedAndThePreviousListStays)
{
    writeAccessCatalogue(dbFile("Site.mdb"), threeDevices());
    // Protected with a password that is not the one the console sends.
    writeAccessCatalogue(dbFile("Locked.mdb"), threeDevices(), std::string("other"));
    // Has a size but no Access header, so it exists and yet cannot be recognised.
    std::ofstream(dbFile("Damaged.mdb")) << std::string(5000, 'x');
    struct Case {
        const char* file;
        const char* cause;
    };
    const Case cases[] = {{"Missing.mdb", "Could not find file"},
                          {"Damaged.mdb", "database format"},
                          {"Locked.mdb", "Not a valid password"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each round starts from a good load, so the list checked at the end is known to come from
        // before the failure. A database that cannot be opened leaves it alone, whereas a load
        // that fails while reading replaces it.
        useAccess("Site.mdb");
        load();
        useAccess(c.file);
        load();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_NE(dialogs.boxes[0].text.find(c.cause), std::string::npos) << dialogs.boxes[0].text;
        EXPECT_EQ(listed(), (QStringList{"Front Gate", "Lobby", "Car Park"}));
    }
}

TEST_F(DeviceLoad, AccessFileWithoutTheCatalogueEndsInTheClosingStep)
{
    // A genuine Access file that opens without trouble but lacks the catalogue's tables, so the
    // failure comes from the query, and the box must name the missing table.
    std::filesystem::copy_file(monitorMdb(), dbFile("Monitor.mdb"));
    useAccess("Monitor.mdb");
    load();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find("tblNode"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(DeviceLoad, SqlServerPathThroughOdbc)
{
    const std::string catalogue = dbFile("catalogue.sqlite");
    writeSqliteCatalogue(catalogue, threeDevices());
    // SQLite stands in for the server behind the same ODBC path. useAccess() is not called, as it
    // would switch the window to the Access choice.
    settings.DBOdbcDriver = "SQLite3";
    settings.DBCatalog = catalogue;
    openConsole();
    EXPECT_TRUE(controls().catalogue.OptDB[0]->isChecked());
    load();
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    EXPECT_EQ(listed(), (QStringList{"Front Gate", "Lobby", "Car Park"}));
    expectFieldsOf(threeDevices()[0]);
}

TEST_F(DeviceLoad, UnreachableServerIsReported)
{
    // No server is set, so the defaults named in the message below apply. The test needs a machine
    // where nothing answers on that port.
    settings.DBOdbcDriver = "FreeTDS";
    openConsole();
    load();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // Our words first, naming the server and the database; then what the
    // installed driver reports: the refused connection.
    EXPECT_EQ(dialogs.boxes[0].text.rfind("No database answered at the SQL Server \"(local)\" (this machine, port "
                                          "1433) for the database \"EPGQ4\".\n",
                                          0),
              0u)
        << dialogs.boxes[0].text;
    EXPECT_NE(dialogs.boxes[0].text.find("Unable to connect"), std::string::npos) << dialogs.boxes[0].text;
    // That is ADO's wording for using a closed object. Finding it would mean a later step on the
    // unopened connection had been reported along with, or instead of, the real cause.
    EXPECT_EQ(dialogs.boxes[0].text.find("Operation is not allowed"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(dialogs.boxes[0].text.find("plinthcod"), std::string::npos) << "no password in the report";
    EXPECT_TRUE(listed().isEmpty());
}

} // namespace
