/*
 * Drives the preset controls of the form as a user would and compares the requests that result, in
 * order, with the list entries, the name field and the names known for the device. The job
 * server's database and the device keep names separately: a save goes to the database first and
 * then to the device, while a remove reaches the device only. One entry is counted in two ways, so
 * the entry at index 2 is preset 3 in SavePreset, SetPreset and GoPreset, but 2 in RemovePreset
 * and in the patrol list.
 */
#include "JobConsoleFixture.h"
#include "MessageDocument.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

using Commands = std::vector<std::string>;

class PresetEditing : public JobConsoleFixture {
public:
    // Adding a camera here gives each test a current camera and a filled preset list to start
    // from.
    void SetUp() override
    {
        JobConsoleFixture::SetUp();
        addCamera();
    }
    void choose(int index)
    {
        controls().presets.cmbPresetNo->setCurrentIndex(index);
    }
    // The entry is chosen before the name is typed because choosing rewrites the name field: a
    // plain number clears it and a named entry puts its own name there. In the other order the
    // typed name would be lost.
    void save(int index, const QString& name)
    {
        choose(index);
        controls().presets.txtPresetName->setText(name);
        controls().presets.cmdSave->click();
    }
    // Device commands with their preset number, as "Command PresetNo".
    std::vector<std::string> presetCommands() const
    {
        std::vector<std::string> sent;
        // innerValue answers "<absent>" for a request without a PresetNo; such a request is listed
        // by its command alone, as "GetConfig".
        for (const LoggedRequest& r : requests())
            sent.push_back(r.command + (r.innerValue("PresetNo") == "<absent>" ? "" : " " + r.innerValue("PresetNo")));
        return sent;
    }
};

TEST_F(PresetEditing, ChoosingANumberOnlyEntrySendsNothingAndClearsTheNames)
{
    save(2, "Gate");
    ASSERT_EQ(form->presetEditor().selectedPresetName(), "Gate");
    controls().presets.txtPresetName->setText("typed");
    forget();
    choose(4);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(controls().presets.txtPresetName->text().isEmpty());
    EXPECT_TRUE(form->presetEditor().selectedPresetName().empty());
}

TEST_F(PresetEditing, SaveRightAfterAnAddSetsWithoutRemoving)
{
    save(2, "Gate");
    // No RemovePreset here: the entry was still a plain number when it was chosen, so there was no
    // earlier name to take off the device.
    EXPECT_EQ(presetCommands(), (Commands{"SavePreset 3", "SetPreset 3", "GetConfig", "SetPatrolList"}));
    const auto sent = requests();
    EXPECT_EQ(sent[0].inner, (LoggedRequest::Values{{"NodeKey", "A3!B1!C1!D1"}, {"PresetNo", "3"},
                                                     {"PresetName", "Gate"}, {"NLSLocale", "ENG"}}));
    EXPECT_EQ(sent[1].innerValue("PresetName"), "Gate");
    EXPECT_EQ(sent[3].innerValue("PatrolList"), "sselloc=2");
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(2), "3 (Gate)");
    EXPECT_EQ(form->presetEditor().selectedPresetName(), "Gate");
    EXPECT_EQ(form->presetCommands().devicePresetNames()[2], "Gate");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PresetEditing, ChoosingANamedEntryGoesThere)
{
    save(2, "Gate");
    // Leaving the entry and coming back matters, since the combo box reports a change only when
    // the index differs. The second choice then finds an entry that has a name.
    choose(0);
    forget();
    choose(2);
    EXPECT_EQ(presetCommands(), (Commands{"GoPreset 3"}));
    EXPECT_EQ(requests()[0].innerValue("PresetName"), "Gate");
    EXPECT_EQ(controls().presets.txtPresetName->text(), "Gate");
    EXPECT_EQ(form->presetEditor().selectedPresetName(), "Gate");
}

TEST_F(PresetEditing, SaveKeepingTheNameRemovesAndSetsAgain)
{
    save(2, "Gate");
    choose(0);
    choose(2);
    forget();
    controls().presets.cmdSave->click();
    // RemovePreset 2 and SetPreset 3 mean the same entry, the first counted from 0 and the second
    // from 1.
    EXPECT_EQ(presetCommands(),
              (Commands{"SavePreset 3", "RemovePreset 2", "SetPreset 3", "GetConfig", "SetPatrolList"}));
}

TEST_F(PresetEditing, EveryDevicePositionWithTheNameIsRemovedAscending)
{
    save(4, "Gate");
    save(1, "Gate"); // chosen as a plain number: nothing to remove yet
    choose(4);
    forget();
    controls().presets.txtPresetName->setText("Yard");
    controls().presets.cmdSave->click();
    // Removal goes by the name the entry had when chosen, not the typed one: "Gate" stands at
    // positions 1 and 4, so both go before "Yard" is set. That leaves position 4 as the only one
    // in the patrol list.
    EXPECT_EQ(presetCommands(), (Commands{"SavePreset 5", "RemovePreset 1", "RemovePreset 4", "SetPreset 5",
                                          "GetConfig", "SetPatrolList"}));
    EXPECT_EQ(requests()[1].innerValue("PresetName"), "Yard") << "every preset command carries the typed name";
    EXPECT_EQ(requests().back().innerValue("PatrolList"), "sselloc=4");
}

TEST_F(PresetEditing, RefusedSaveStopsBeforeAnyDeviceCommand)
{
    // The camera is added again after this so that the list and the save both work against the job
    // server that refuses SavePreset.
    startJobsim({"--refuse", "SavePreset=E"});
    addCamera();
    save(2, "Gate");
    EXPECT_EQ(presetCommands(), (Commands{"SavePreset 3"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Error Message");
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(2), "3");
}

TEST_F(PresetEditing, ANameTheDeviceCannotCarryIsRefusedAndNothingIsStored)
{
    // "]]>" ends a CDATA section in XML, so a name holding it cannot be carried inside one.
    // SavePreset is still sent, which is why the camera is added again below to show that the
    // database has no name for the entry.
    save(2, "a]]>b");
    EXPECT_EQ(presetCommands(), (Commands{"SavePreset 3"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Error Message");
    EXPECT_NE(dialogs.boxes[0].text.find("]]>"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(2), "3");
    forget();
    addCamera();
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(2), "3") << "nothing was saved";
}

TEST_F(PresetEditing, RemoveOfANameTheDeviceDoesNotReport)
{
    // Saved in the database only: the device has never reported it.
    MessageDocument job;
    job.SetValue("NodeKey", "A3!B1!C1!D1");
    job.SetValue("PresetNo", "2");
    job.SetValue("PresetName", "Dock");
    // Submitted directly rather than through the editor, so no SetPreset follows and the device's
    // own names stay without "Dock".
    form->SubmitRequest("bs_Admin.Device", "SavePreset", job.GetXml());
    addCamera();
    choose(1);
    forget();
    controls().presets.cmdRemove->click();
    // With no device position holding "Dock" there is nothing to remove, yet the device's names
    // are read again and the entry goes back to its plain number.
    EXPECT_EQ(presetCommands(), (Commands{"GetConfig"}));
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(1), "2");
    EXPECT_TRUE(controls().presets.txtPresetName->text().isEmpty());
    EXPECT_TRUE(form->presetEditor().selectedPresetName().empty());
}

TEST_F(PresetEditing, RemovedNameComesBackWithTheNextAdd)
{
    save(2, "Gate");
    choose(0);
    choose(2);
    forget();
    controls().presets.cmdRemove->click();
    // Nothing among these commands deletes the database's row, so the next add loads the name
    // again.
    EXPECT_EQ(presetCommands(), (Commands{"RemovePreset 2", "GetConfig"}));
    EXPECT_EQ(form->presetCommands().devicePresetNames()[2], "") << "the device forgot it";
    addCamera();
    EXPECT_EQ(controls().presets.cmbPresetNo->itemText(2), "3 (Gate)") << "the database kept it";
}

TEST_F(PresetEditing, SaveAndRemoveNeedACameraANameAndAnEntry)
{
    struct Case {
        const char* name;
        std::function<void(PresetEditing&)> spoil;
    };
    const Case cases[] = {
        {"no name", [](PresetEditing& t) { t.controls().presets.txtPresetName->clear(); }},
        {"no entry chosen", [](PresetEditing& t) { t.controls().presets.cmbPresetNo->setCurrentIndex(-1); }},
        {"no current camera", [](PresetEditing& t) { t.player.camera.clear(); }},
    };
    // Each round starts from a new add, which rebuilds the list and so undoes what the round
    // before spoiled, such as the index of -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addCamera();
        choose(1);
        controls().presets.txtPresetName->setText("Gate");
        c.spoil(*this);
        // Drops the requests made while preparing the round, so that whatever is found below comes
        // from the buttons.
        forget();
        for (QPushButton* button : {controls().presets.cmdSave, controls().presets.cmdRemove}) {
            button->click();
            EXPECT_TRUE(requests().empty()) << button->objectName().toStdString();
            EXPECT_TRUE(dialogs.boxes.empty());
        }
    }
}

} // namespace
