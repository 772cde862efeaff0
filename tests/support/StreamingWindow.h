#pragma once
#include "ConsoleSettings.h"
#include "Form1.h"
#include "FormControls.h"
#include "RecordingDialogs.h"
#include "StreamingPlayer.h"
#include "Trace.h"
#include "WaitForEvents.h"

#include <QDir>
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

// The console window with the streaming player on the offscreen platform,
// in a folder of its own, its boxes recorded. Link Qt6::Test.
struct StreamingWindow {
    explicit StreamingWindow(ConsoleSettings settings, StreamingSettings streaming = {})
    {
        QDir(root.path()).mkpath("bin");
        streaming.trace = &trace;
        player = new StreamingPlayer(streaming); // the window's once placed in it
        form = std::make_unique<Form1>(*player, player, dialogs, std::move(settings),
                                       root.filePath("bin").toStdString(), trace);
        form->Form_Load();
        form->show();
        // Active, so the window's keys reach it.
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            ADD_FAILURE() << "the window never became active: its keys would not reach it";
    }

    const FormControls& controls() const { return form->controls(); }

    // Adds the camera typed in the window and plays it until a picture shows.
    // The add's box that no job server answers its preset question is let go.
    bool addAndPlay()
    {
        const FormControls& c = controls();
        c.camera.cmdAddCam->click();
        std::erase_if(dialogs.boxes, [](const RecordingDialogs::Box& box) {
            return box.text.rfind("Request to the job server", 0) == 0;
        });
        if (player->cameraName().empty())
            return false;
        if (c.player.cmdPlay->text() == "Play")
            c.player.cmdPlay->click();
        const auto before = player->picturesShown();
        return waitUntil([&] { return player->picturesShown() > before; });
    }

    QTemporaryDir root;
    Trace trace;
    RecordingDialogs dialogs;
    StreamingPlayer* player = nullptr;
    std::unique_ptr<Form1> form;
};
