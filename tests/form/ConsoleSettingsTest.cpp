#include "ConsoleSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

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
    std::ofstream(folder.filePath("orvane.ini").toStdString())
        << "[Console]\nDBLogin=tester\nDBPassword=from-file\nJobTimeoutSeconds=5\n";
    setenv("ORVANE_DBPASSWORD", "from-environment", 1);
    const ConsoleSettings settings = ConsoleSettings::load(folder.path().toStdString());
    unsetenv("ORVANE_DBPASSWORD");
    EXPECT_EQ(settings.DBLogin, "tester");
    EXPECT_EQ(settings.DBPassword, "from-environment");
    EXPECT_EQ(settings.JobTimeoutSeconds, 5);
    EXPECT_EQ(settings.DBCatalog, "EPGQ4") << "a missing key keeps its default";
}

} // namespace
