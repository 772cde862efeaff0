#include "ConsoleFixture.h"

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
    EXPECT_EQ(c.ConnectType->currentText(), "ConnectCamera");
    EXPECT_EQ(c.cboDomeType->currentText(), "100");
    EXPECT_EQ(c.cboNTSC->currentText(), "NTSC");
    EXPECT_EQ(c.cmbRotation->currentText(), "Normal");
    EXPECT_EQ(c.cmbSpeed->currentText(), "0");
    EXPECT_EQ(state().qualityNames[1], "Very Low");
    EXPECT_EQ(state().qualityNames[5], "Very High");

    // The video standard's handler sets the player's height; the speed list
    // sends nothing; the rotation handler stops at its camera check.
    const auto calls = player.callsExcept();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, dispid::Height);
    EXPECT_EQ(calls[0].kind, InvokeKind::Put);
    EXPECT_EQ(calls[0].args, VariantList{240.0f});
    EXPECT_EQ(player.callsTo(dispid::CurrentCamera).size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(state().commandDoc, nullptr) << "the load creates none of the form's objects";
    EXPECT_EQ(state().jobClient, nullptr);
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
        const std::string shown = controls().txtDBName->text().toStdString();
        EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), shown), c.accepted.end()) << shown;
    }
}

TEST_F(ConsoleStart, UnloadReleasesTheObjectsWithoutCallingThePlayer)
{
    openConsole();
    state().commandDocument();
    state().deviceListDocument();
    state().jobClientInstance();
    player.clear();
    form->close();
    EXPECT_EQ(state().commandDoc, nullptr);
    EXPECT_EQ(state().deviceList, nullptr);
    EXPECT_EQ(state().jobClient, nullptr);
    EXPECT_TRUE(player.calls.empty());
}

} // namespace
