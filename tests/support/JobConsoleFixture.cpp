/*
 * Runs the console window against a live jobsim and reads back what it received from its log.
 * Forgetting leaves the log as it is and only moves a mark past its present entries; requests
 * returns what follows the mark.
 */
#include "JobConsoleFixture.h"

#include <QLineEdit>
#include <QPushButton>

void JobConsoleFixture::SetUp()
{
    ConsoleFixture::SetUp();
    startJobsim();
}

void JobConsoleFixture::startJobsim(std::vector<std::string> options)
{
    jobsim.reset();
    options.insert(options.end(), {"--log", logFile()});
    jobsim = std::make_unique<JobsimProcess>(options);
    openConsole();
    controls().server.txtServerPort->setText(QString::number(jobsim->port()));
    forget();
}

void JobConsoleFixture::addCamera()
{
    controls().camera.cmdAddCam->click();
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    forget();
}

void JobConsoleFixture::forget()
{
    seen_ = readJobsimLog(logFile()).size();
    dialogs.boxes.clear();
    player.clear();
}

std::vector<LoggedRequest> JobConsoleFixture::requests() const
{
    std::vector<LoggedRequest> all = readJobsimLog(logFile());
    // The bound keeps the erase within the list: with 5 seen and only 3 logged, all 3 go and the
    // result is empty.
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())));
    return all;
}

std::vector<std::string> JobConsoleFixture::commands() const
{
    std::vector<std::string> names;
    for (const LoggedRequest& request : requests())
        names.push_back(request.command);
    return names;
}
