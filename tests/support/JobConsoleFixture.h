#pragma once
#include "ConsoleFixture.h"
#include "JobsimLog.h"
#include "JobsimProcess.h"

#include <memory>
#include <string>
#include <vector>

// The console window talking to a real jobsim on a loopback port, with the
// requests jobsim received readable from its log.
class JobConsoleFixture : public ConsoleFixture {
public:
    void SetUp() override;

    // Starts (or restarts) jobsim with extra options such as --refuse, and
    // opens the console pointed at it.
    void startJobsim(std::vector<std::string> options = {});
    // Adds the camera the form describes and forgets what that logged and showed.
    void addCamera();
    // The requests received since the last addCamera() or forget().
    std::vector<LoggedRequest> requests() const;
    std::vector<std::string> commands() const;
    void forget();

    std::string logFile() const { return root.filePath("jobsim.log").toStdString(); }

    std::unique_ptr<JobsimProcess> jobsim;

private:
    std::size_t seen_ = 0;
};
