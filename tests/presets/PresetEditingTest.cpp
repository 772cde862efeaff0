#include "JobConsoleFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Commands = std::vector<std::string>;

class PresetEditing : public JobConsoleFixture {
public:
    void SetUp() override
    {
        JobConsoleFixture::SetUp();
        addCamera();
    }
    void choose(int index)
    {
        controls().cmbPresetNo->setCurrentIndex(index);
    }
    void save(int index, const QString& name)
    {
        choose(index);
        controls().txtPresetName->setText(name);
        controls().cmdSave->click();
    }
    // Device commands with their preset number, as "Command PresetNo".
    std::vector<std::string> presetCommands() const
    {
        std::vector<std::string> sent;
        for (const LoggedRequest& r : requests())
            sent.push_back(r.command + (r.innerValue("PresetNo") == "<absent>" ? "" : " " + r.innerValue("PresetNo")));
        return sent;
    }
};

TEST_F(PresetEditing, ChoosingANumberOnlyEntrySendsNothingAndClearsTheNames)
{
    controls().txtPresetName->setText("typed");
    state().selectedPresetName = "earlier";
    choose(4);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(controls().txtPresetName->text().isEmpty());
    EXPECT_TRUE(state().selectedPresetName.empty());
}

TEST_F(PresetEditing, SaveRightAfterAnAddSetsWithoutRemoving)
{
    save(2, "Gate");
    EXPECT_EQ(presetCommands(), (Commands{"SavePreset 3", "SetPreset 3", "GetConfig", "SetPatrolList"}));
    const auto sent = requests();
    EXPECT_EQ(sent[0].inner, (LoggedRequest::Values{{"NodeKey", "A3!B1!C1!D1"}, {"PresetNo", "3"},
                                                     {"PresetName", "Gate"}, {"NLSLocale", "ENG"}}));
    EXPECT_EQ(sent[1].innerValue("PresetName"), "Gate");
    EXPECT_EQ(sent[3].innerValue("PatrolList"), "sselloc=2");
    EXPECT_EQ(controls().cmbPresetNo->itemText(2), "3 (Gate)");
    EXPECT_EQ(state().selectedPresetName, "Gate");
    EXPECT_EQ(state().devicePresetNames[2], "Gate");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PresetEditing, ChoosingANamedEntryGoesThere)
{
    save(2, "Gate");
    choose(0);
    forget();
    choose(2);
    EXPECT_EQ(presetCommands(), (Commands{"GoPreset 3"}));
    EXPECT_EQ(requests()[0].innerValue("PresetName"), "Gate");
    EXPECT_EQ(controls().txtPresetName->text(), "Gate");
    EXPECT_EQ(state().selectedPresetName, "Gate");
}

TEST_F(PresetEditing, SaveKeepingTheNameRemovesAndSetsAgain)
{
    save(2, "Gate");
    choose(0);
    choose(2);
    forget();
    controls().cmdSave->click();
    EXPECT_EQ(presetCommands(),
              (Commands{"SavePreset 3", "RemovePreset 2", "SetPreset 3", "GetConfig", "SetPatrolList"}));
}

TEST_F(PresetEditing, EveryDevicePositionWithTheNameIsRemovedAscending)
{
    save(4, "Gate");
    save(1, "Gate"); // chosen as a plain number: nothing to remove yet
    choose(4);
    forget();
    controls().txtPresetName->setText("Yard");
    controls().cmdSave->click();
    EXPECT_EQ(presetCommands(), (Commands{"SavePreset 5", "RemovePreset 1", "RemovePreset 4", "SetPreset 5",
                                          "GetConfig", "SetPatrolList"}));
    EXPECT_EQ(requests()[1].innerValue("PresetName"), "Yard") << "every preset command carries the typed name";
    EXPECT_EQ(requests().back().innerValue("PatrolList"), "sselloc=4");
}

TEST_F(PresetEditing, RefusedSaveStopsBeforeAnyDeviceCommand)
{
    startJobsim({"--refuse", "SavePreset=E"});
    addCamera();
    save(2, "Gate");
    EXPECT_EQ(presetCommands(), (Commands{"SavePreset 3"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Error Message");
    EXPECT_EQ(controls().cmbPresetNo->itemText(2), "3");
}

TEST_F(PresetEditing, RemoveOfANameTheDeviceDoesNotReport)
{
    // Saved in the database only: the device has never reported it.
    state().commandDocument().Clear();
    state().commandDocument().SetValue("NodeKey", "A3!B1!C1!D1");
    state().commandDocument().SetValue("PresetNo", "2");
    state().commandDocument().SetValue("PresetName", "Dock");
    form->SubmitRequest("bs_Admin.Device", "SavePreset", state().commandDocument().GetXml());
    addCamera();
    choose(1);
    forget();
    controls().cmdRemove->click();
    EXPECT_EQ(presetCommands(), (Commands{"GetConfig"}));
    EXPECT_EQ(controls().cmbPresetNo->itemText(1), "2");
    EXPECT_TRUE(controls().txtPresetName->text().isEmpty());
    EXPECT_TRUE(state().selectedPresetName.empty());
}

TEST_F(PresetEditing, RemovedNameComesBackWithTheNextAdd)
{
    save(2, "Gate");
    choose(0);
    choose(2);
    forget();
    controls().cmdRemove->click();
    EXPECT_EQ(presetCommands(), (Commands{"RemovePreset 2", "GetConfig"}));
    EXPECT_EQ(state().devicePresetNames[2], "") << "the device forgot it";
    addCamera();
    EXPECT_EQ(controls().cmbPresetNo->itemText(2), "3 (Gate)") << "the database kept it";
}

TEST_F(PresetEditing, SaveAndRemoveNeedACameraANameAndAnEntry)
{
    controls().txtPresetName->clear();
    controls().cmdSave->click();
    controls().cmdRemove->click();
    controls().txtPresetName->setText("Gate");
    controls().cmbPresetNo->setCurrentIndex(-1);
    controls().cmdSave->click();
    controls().cmdRemove->click();
    player.camera.clear();
    choose(1);
    controls().cmdSave->click();
    controls().cmdRemove->click();
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
