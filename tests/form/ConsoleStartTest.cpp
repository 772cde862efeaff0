#include "ConsoleFixture.h"
#include "Failure.h"
#include "LoopbackPort.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <fstream>

namespace {

using ConsoleStart = ConsoleFixture;

void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST_F(ConsoleStart, LoadSelectsTheStartEntriesAndRunsTheirHandlers)
{
    openConsole();
    const auto& c = controls();
    EXPECT_EQ(c.server.ConnectType->currentText(), "ConnectCamera");
    EXPECT_EQ(c.camera.cboDomeType->currentText(), "100");
    EXPECT_EQ(c.camera.cboNTSC->currentText(), "NTSC");
    EXPECT_EQ(c.picture.cmbRotation->currentText(), "Normal");
    EXPECT_EQ(c.motion.cmbSpeed->currentText(), "0");
    EXPECT_EQ(form->videoSettings().qualityNames()[1], "Very Low");
    EXPECT_EQ(form->videoSettings().qualityNames()[5], "Very High");

    // The video standard's handler sets the height of the player's place; the
    // speed list sends nothing; the rotation handler stops at its camera check.
    EXPECT_EQ(controls().player.Framewell1->height(), 240);
    EXPECT_TRUE(player.callsExcept().empty());
    EXPECT_EQ(player.callsTo(dispid::CurrentCamera).size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(form->messenger().holdsCommandDocument()) << "the load creates none of the form's objects";
    EXPECT_FALSE(form->messenger().holdsClient());
    EXPECT_FALSE(form->catalogue().holdsDeviceList());
}

TEST_F(ConsoleStart, AccessFileNameFromTheDbFolderBesideTheProgram)
{
    struct Case {
        const char* name;
        std::vector<std::string> files; // "dir/" makes a folder
        std::vector<std::string> accepted;
    };
    const Case cases[] = {
        {"no DB folder", {}, {""}},
        {"no .mdb files", {"readme.txt", "old.mdb.bak"}, {""}},
        {"folders and hidden files are skipped", {"folder.mdb/", ".hidden.mdb", "Site.mdb"}, {"Site.mdb"}},
        {"two files give one of them", {"A.mdb", "B.MDB"}, {"A.mdb", "B.MDB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(dbFolder())).removeRecursively();
        if (!c.files.empty())
            QDir().mkpath(QString::fromStdString(dbFolder()));
        for (const std::string& file : c.files) {
            if (file.back() == '/')
                QDir().mkpath(QString::fromStdString(dbFolder() + "/" + file));
            else
                touch(dbFolder() + "/" + file);
        }
        openConsole();
        const std::string shown = controls().catalogue.txtDBName->text().toStdString();
        EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), shown), c.accepted.end()) << shown;
    }
}

TEST_F(ConsoleStart, UnloadReleasesTheObjectsWithoutCallingThePlayer)
{
    openConsole();
    // A request to a port nothing listens on creates the document and the client.
    const RefusingPort refusing;
    controls().server.txtServerPort->setText(QString::number(refusing.port()));
    EXPECT_THROW(form->SubmitRequest("bs_Admin.Device", "LoadPresetByNodeKey", "<KovMSG/>"), Failure);
    ASSERT_TRUE(form->messenger().holdsCommandDocument());
    ASSERT_TRUE(form->messenger().holdsClient());
    player.clear();
    form->close();
    EXPECT_FALSE(form->messenger().holdsCommandDocument());
    EXPECT_FALSE(form->messenger().holdsClient());
    EXPECT_TRUE(player.calls.empty());
}

} // namespace
