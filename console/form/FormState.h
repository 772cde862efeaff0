#pragma once
#include "messaging/MessageDocument.h"
#include "messaging/RequestClient.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The selected device as recorded at the end of each camera add.
struct DeviceContext {
    std::string NodeKey;
    std::string ServiceID;
    std::string DeviceLib;
    std::string NetworkIP;
    std::string NetworkPort;
    std::string DeviceAccount;
    std::string DevicePassword;
    std::string DeviceNode;
};

// Everything the window owns besides its controls, for its whole life.
struct FormState {
    // Compression level names at positions 1 to 5; position 0 is unused.
    std::array<std::string, 6> qualityNames;
    std::int16_t addCameraOut = 0;
    DeviceContext deviceContext;
    std::unique_ptr<MessageDocument> deviceList;
    std::unique_ptr<MessageDocument> commandDoc;
    std::unique_ptr<RequestClient> jobClient;
    std::string lastReply;
    std::string selectedPresetName;
    std::array<std::string, 20> devicePresetNames;
    int jobTimeoutSeconds = 30;

    // The shared documents and client are created at their first use.
    MessageDocument& commandDocument()
    {
        if (!commandDoc)
            commandDoc = std::make_unique<MessageDocument>();
        return *commandDoc;
    }
    MessageDocument& deviceListDocument()
    {
        if (!deviceList)
            deviceList = std::make_unique<MessageDocument>();
        return *deviceList;
    }
    RequestClient& jobClientInstance()
    {
        if (!jobClient)
            jobClient = std::make_unique<RequestClient>(jobTimeoutSeconds);
        return *jobClient;
    }
};
