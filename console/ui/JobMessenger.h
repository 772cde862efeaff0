#pragma once
#include "MessageDocument.h"
#include "RequestClient.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class Dialogs;
class PlayerBinding;
class QLineEdit;
class Trace;

// The form's job operations: wrap a caller's message in a request to the job
// server named by the server fields, send it, and present the reply. Owns the
// shared command document, the request client (both created at first use)
// and the text of the last reply a command kept.
class JobMessenger {
public:
    // The job server's host and port, as text, read at each request.
    using ServerAddress = std::function<std::pair<std::string, std::string>()>;

    // Something held while a request waits on the server (the window's busy
    // pointer); nothing when empty.
    using WhileBusy = std::function<std::shared_ptr<void>()>;

    // The window's: the server named by its fields, the busy pointer shown
    // while a request waits. Every request and its reply go to `trace` when
    // one is given.
    JobMessenger(PlayerBinding& player, Dialogs& dialogs, const QLineEdit* txtServerIP,
                 const QLineEdit* txtServerPort, int timeoutSeconds, Trace* trace = nullptr);
    // Without a window: the server comes from `server`, and nothing links
    // the widgets.
    JobMessenger(PlayerBinding& player, Dialogs& dialogs, ServerAddress server, int timeoutSeconds,
                 Trace* trace = nullptr, WhileBusy whileBusy = {});

    // Runs a job: a "RunOnlineJob" request carrying strInXML plus "NLSLocale".
    std::string SubmitRequest(const std::string& strProgID, const std::string& strCommand,
                              const std::string& strInXML);
    // Hands the device a command; empty text, and nothing sent, without a camera.
    std::string SubmitParameter(const std::string& strParameter);
    // Shows the box the reply's message type calls for; true for an error or a
    // warning. The reply is left loaded in the command document.
    bool ShowMessage(const std::string& strMsg, bool bShowInformation, const std::string& strMsgPara,
                     const std::string& strMsgPara1);

    // The command document, cleared, for a job or a command to compose in.
    MessageDocument& compose();
    // Sends what was composed as the message of a job, or as a device command,
    // and keeps the reply as the last reply.
    const std::string& sendComposedJob(const std::string& progId, const std::string& command);
    const std::string& sendComposedCommand();

    const std::string& lastReply() const { return lastReply_; }
    // The command document as it stands (a reply ShowMessage loaded, say).
    MessageDocument& commandDocument();
    bool holdsCommandDocument() const { return commandDoc_ != nullptr; }
    bool holdsClient() const { return client_ != nullptr; }
    void releaseCommandDocument() { commandDoc_.reset(); }
    // Releases the document and the client, as the window unloads.
    void release();

private:
    std::string send(const std::string& what);
    RequestClient& client();

    PlayerBinding& player_;
    Dialogs& dialogs_;
    ServerAddress server_;
    WhileBusy whileBusy_;
    int timeoutSeconds_;
    Trace* trace_;
    std::unique_ptr<MessageDocument> commandDoc_;
    std::unique_ptr<RequestClient> client_;
    std::string lastReply_;
};
