/*
 * Makes the bin folder a test's console runs from, and opens that console window.
 */
#include "ConsoleFixture.h"

#include <QDir>

void ConsoleFixture::SetUp()
{
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath("bin");
}

void ConsoleFixture::openConsole()
{
    form = std::make_unique<Form1>(player, nullptr, dialogs, settings, programFolder(), trace);
    form->Form_Load();
}
