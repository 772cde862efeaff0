#include "ConnectionProperties.h"
#include "ConnectionString.h"
#include "ConsoleSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

ConsoleSettings loadFrom(const QTemporaryDir& folder, const std::string& iniText)
{
    std::ofstream(folder.filePath("orvane.ini").toStdString(), std::ios::binary) << iniText;
    return ConsoleSettings::load(folder.path().toStdString());
}

TEST(ConsoleSettings, DefaultsWithoutAFile)
{
    QTemporaryDir folder;
    const ConsoleSettings settings = ConsoleSettings::load(folder.path().toStdString());
    EXPECT_EQ(settings.DBLogin, "gvoseiqv");
    EXPECT_EQ(settings.DBPassword, "plinthcod");
    EXPECT_EQ(settings.DBCatalog, "EPGQ4");
    EXPECT_EQ(settings.DefaultDevicePassword, "wren");
    EXPECT_EQ(settings.DBOdbcDriver, "FreeTDS");
    EXPECT_EQ(settings.JobTimeoutSeconds, 30);
}

TEST(ConsoleSettings, FileBesideTheProgramAndEnvironmentOverride)
{
    QTemporaryDir folder;
    setenv("ORVANE_DBPASSWORD", "from-environment", 1);
    const ConsoleSettings settings =
        loadFrom(folder, "[Console]\nDBLogin=tester\nDBPassword=from-file\nJobTimeoutSeconds=5\n");
    unsetenv("ORVANE_DBPASSWORD");
    EXPECT_EQ(settings.DBLogin, "tester");
    EXPECT_EQ(settings.DBPassword, "from-environment");
    EXPECT_EQ(settings.JobTimeoutSeconds, 5);
    EXPECT_EQ(settings.DBCatalog, "EPGQ4") << "a missing key keeps its default";
}

// Every value reads back exactly as written, whatever it holds, and a
// password reaches the connection string whole.
TEST(ConsoleSettings, ValuesAreReadExactlyAsWritten)
{
    struct Case {
        const char* name;
        std::string written; // the rest of the line after "DBPassword="
    };
    const Case cases[] = {
        {"comma", "pa,ss"},
        {"semicolon", "pa;ss ; not a comment"},
        {"backslash", "pa\\ss\\"},
        {"quotes", "\"quoted\" and 'single'"},
        {"equals sign", "a=b==c"},
        {"outer blanks", "  padded\t "},
        {"non-ASCII", "Kennwort-\xc3\xa4\xc3\xb6\xc3\xbc-\xe9\x96\x80"},
        {"empty", ""},
    };
    for (const char* lineEnd : {"\n", "\r\n"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lineEnd[0] == '\r' ? " (CR LF)" : " (LF)"));
            QTemporaryDir folder;
            const ConsoleSettings settings = loadFrom(
                folder, std::string("; written by hand") + lineEnd + "[Console]" + lineEnd + "DBPassword=" + c.written
                            + lineEnd + "DBLogin=next" + lineEnd);
            EXPECT_EQ(settings.DBPassword, c.written);
            EXPECT_EQ(settings.DBLogin, "next");

            const auto properties =
                ConnectionProperties::parse(buildConnectionString(SqlServerKind, "/opt", "", settings));
            EXPECT_EQ(properties.get("Password"), c.written);
        }
    }
}

TEST(ConsoleSettings, OnlyTheConsoleGroupCountsAndTheFirstKeyWins)
{
    QTemporaryDir folder;
    const ConsoleSettings settings = loadFrom(folder, "\xEF\xBB\xBF"
                                                      "DBLogin=before any group\n"
                                                      "[Other]\nDBLogin=other group\n"
                                                      "[console]\n  # a comment\n  dblogin = first\n"
                                                      "DBLogin=second\nJobTimeoutSeconds= 12 \n"
                                                      "DBCatalog\n");
    EXPECT_EQ(settings.DBLogin, " first");
    EXPECT_EQ(settings.JobTimeoutSeconds, 12);
    EXPECT_EQ(settings.DBCatalog, "EPGQ4") << "a line without = sets nothing";
}

TEST(ConsoleSettings, ATimeOutThatIsNoPositiveNumberKeepsTheDefault)
{
    for (const char* written : {"0", "-5", "ten", "5s", ""}) {
        SCOPED_TRACE(written);
        QTemporaryDir folder;
        EXPECT_EQ(loadFrom(folder, std::string("[Console]\nJobTimeoutSeconds=") + written + "\n").JobTimeoutSeconds,
                  30);
    }
}

// The player's times: the defaults, the file, and the environment over the file.
TEST(ConsoleSettings, ThePlayersTimesComeFromTheFileOrTheEnvironment)
{
    struct Case {
        const char* name;
        const char* file;
        const char* environment; // ORVANE_STALLSECONDS, when set
        int stallSeconds;
        int cameraTimeoutSeconds;
    };
    const Case cases[] = {
        {"defaults", "", nullptr, 5, 10},
        {"from the file", "StallSeconds=2\nCameraTimeoutSeconds=3\n", nullptr, 2, 3},
        {"the environment over the file", "StallSeconds=2\n", "7", 7, 10},
        {"no positive number keeps the default", "StallSeconds=0\n", nullptr, 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        if (c.environment)
            setenv("ORVANE_STALLSECONDS", c.environment, 1);
        const ConsoleSettings settings = loadFrom(folder, std::string("[Console]\n") + c.file);
        unsetenv("ORVANE_STALLSECONDS");
        EXPECT_EQ(settings.StallSeconds, c.stallSeconds);
        EXPECT_EQ(settings.CameraTimeoutSeconds, c.cameraTimeoutSeconds);
    }
}

// What a bug report shows of the settings: every key the file can set, in
// its order, no password's value.
TEST(ConsoleSettings, TheMaskedSettingsShowEveryKeyAndNoPassword)
{
    QTemporaryDir folder;
    const ConsoleSettings settings =
        loadFrom(folder, "[Console]\nDBPassword=db secret;1\nDefaultDevicePassword=dev secret\n"
                         "RelayUrl=rtsp://relay:relay-secret@127.0.0.1/{nodekey}\nEvidenceDir=/tmp/evidence here\n"
                         "ClipPreSeconds=4\nFindCamerasAt=127.0.0.1:3999\n");
    EXPECT_EQ(settings.EvidenceDir, "/tmp/evidence here");
    EXPECT_EQ(settings.ClipPreSeconds, 4);
    std::string shown;
    for (const auto& [key, value] : settings.masked())
        shown += key + "=" + value + "\n";
    for (const char* secret : {"db secret", "dev secret", "relay-secret"})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " shown in\n" << shown;
    for (const char* line : {"DBPassword=***\n", "DefaultDevicePassword=***\n", "RelayUrl=rtsp://relay:***@127.0.0.1/{nodekey}\n",
                             "EvidenceDir=/tmp/evidence here\n", "ClipPreSeconds=4\n", "FindCamerasAt=127.0.0.1:3999\n",
                             "FindCamerasMulticast=on\n", "TraceEntries=10000\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " not in\n" << shown;
    EXPECT_EQ(shown.rfind("DBLogin=", 0), 0u) << "in the order of the ini";
}

} // namespace
