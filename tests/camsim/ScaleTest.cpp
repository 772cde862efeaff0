// camsim as a small site: 256 cameras on free ports each answer, and the
// process has no more threads than with one camera.
#include "CamsimProcess.h"
#include "OnvifRequest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

int threadsOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

TEST(CamsimScale, ManyCamerasEachAnswerWithoutAThreadEach)
{
    CamsimProcess one(1);
    const int threadsForOne = threadsOf(one.pid());
    ASSERT_GT(threadsForOne, 0);

    CamsimProcess site(256);
    std::set<std::string> serials;
    for (int k = 0; k < 256; ++k) {
        const SoapReply reply = onvifCall(site.onvifPort(k), DeviceService, "<tds:GetDeviceInformation/>");
        ASSERT_EQ(reply.status, 200) << "camera " << k + 1;
        serials.insert(reply.text("SerialNumber"));
    }
    EXPECT_EQ(serials.size(), 256u) << "every camera its own serial number";
    EXPECT_EQ(threadsOf(site.pid()), threadsForOne);
}

} // namespace
