#pragma once
#include "ConsoleSettings.h"
#include "Form1.h"
#include "RecordingDialogs.h"
#include "RecordingPlayer.h"
#include "Trace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The real console window, offscreen, with a recording player and recorded
// message boxes. Its program folder is bin/ inside a fresh temporary folder,
// so the DB folder beside it is under the test's control.
class ConsoleFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override { form.reset(); }

    // Creates the window and runs its load step.
    void openConsole();
    std::string programFolder() const { return root.path().toStdString() + "/bin"; }
    std::string dbFolder() const { return root.path().toStdString() + "/DB"; }

    const FormControls& controls() const { return form->controls(); }

    QTemporaryDir root;
    ConsoleSettings settings;
    RecordingPlayer player;
    RecordingDialogs dialogs;
    // Kept short, so a long run of requests reaches the trace's bound early
    // and its memory stays level from there on.
    static constexpr std::size_t TraceEntries = 100;
    Trace trace{TraceEntries};
    std::unique_ptr<Form1> form;
};
