/*
 * Checks how the preset list is built when a camera is added or GetPreset is called: its length
 * comes from the device key, and its names come from the job server's reply. Where jobsim could
 * not give the rows a test needs, a RawServer with a prepared answer takes its place, and the form
 * is pointed at its port before the add.
 */
#include "ComboEntries.h"
#include "JobConsoleFixture.h"
#include "RawServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using PresetList = JobConsoleFixture;

// A job server answer with the given preset rows, which jobsim's database
// would never hold (numbers outside the list, the same number twice).
std::string presetReply(const std::vector<std::pair<std::string, std::string>>& rows)
{
    // Numbers and names are put into the XML as they are, so a row must not hold characters such
    // as & or <.
    std::string body = "<?xml version=\"1.0\"?><KovMSG><TblPresetConfig>";
    for (const auto& [number, name] : rows)
        body += "<Row><PresetNo>" + number + "</PresetNo><PresetName>" + name + "</PresetName></Row>";
    body += "</TblPresetConfig></KovMSG>";
    return httpAnswer("200 OK", body);
}

TEST_F(PresetList, SizeFollowsTheNumericDeviceKey)
{
    // The key is compared as a number: "13.0" and " 13 " both count as 13 and give eight entries,
    // while "12.4" is not cut down to 12 and gives twenty.
    const std::pair<const char*, int> cases[] = {{"12", 8}, {"13.0", 8}, {" 13 ", 8}, {"53", 20}, {"12.4", 20}};
    for (const auto& [deviceKey, size] : cases) {
        SCOPED_TRACE(deviceKey);
        controls().camera.txtDeviceKey->setText(deviceKey);
        addCamera();
        EXPECT_EQ(controls().presets.cmbPresetNo->count(), size) << "rebuilt at every add";
        EXPECT_EQ(controls().presets.cmbPresetNo->itemText(size - 1), QString::number(size));
        EXPECT_EQ(controls().presets.cmbPresetNo->currentIndex(), 0);
    }
}

TEST_F(PresetList, RowsOutsideTheListChangeNothingAndTheLaterDuplicateWins)
{
    RawServer server(presetReply({{"3", "Gate"}, {"0", "Zero"}, {"-1", "Minus"}, {"21", "Far"}, {"5", "First"},
                                  {"5", "Second"}, {"7", "Cam (north)"}, {"9", "Nine"}}));
    controls().server.txtServerPort->setText(QString::number(server.port()));
    controls().camera.txtDeviceKey->setText("12"); // eight entries: row 9 lies beyond them
    controls().camera.cmdAddCam->click();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    // Of the eight rows, 0, -1, 21 and 9 fall outside entries 1 to 8, and "Second" replaces
    // "First" at 5. Brackets within a name are kept, as entry 7 shows.
    EXPECT_EQ(entriesOf(controls().presets.cmbPresetNo),
              (QStringList{"1", "2", "3 (Gate)", "4", "5 (Second)", "6", "7 (Cam (north))", "8"}));
    EXPECT_TRUE(controls().presets.txtPresetName->text().isEmpty()) << "entry 0 has no name";
}

TEST_F(PresetList, NamedFirstEntryFillsThePresetName)
{
    RawServer server(presetReply({{"1", "Front door"}}));
    controls().server.txtServerPort->setText(QString::number(server.port()));
    controls().camera.cmdAddCam->click();
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(0), "1 (Front door)");
    EXPECT_EQ(controls().presets.txtPresetName->text(), "Front door");
}

TEST_F(PresetList, RefusedReplyLeavesPlainNumbers)
{
    startJobsim({"--refuse", "LoadPresetByNodeKey=E"});
    EXPECT_FALSE(form->GetPreset("A3!B1!C1!D1"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Error Message");
    // The refusal costs only the names: the list still has its twenty numbers although GetPreset
    // returned false.
    EXPECT_EQ(controls().presets.cmbPresetNo->count(), 20);
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(2), "3");
}

TEST_F(PresetList, RequestCarriesTheNodeKey)
{
    controls().camera.txtNodeKey->setText("A1!B2!C3!D4");
    controls().camera.cmdAddCam->click();
    const auto sent = requests();
    // Exactly one request also means that adding a camera sends no preset command to the device.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msgtype, "RunOnlineJob");
    EXPECT_EQ(sent[0].job, "bs_Admin.Device");
    EXPECT_EQ(sent[0].command, "LoadPresetByNodeKey");
    EXPECT_EQ(sent[0].inner, (LoggedRequest::Values{{"NodeKey", "A1!B2!C3!D4"}, {"NLSLocale", "ENG"}}));
}

} // namespace
