#pragma once
#include <string>

class Dialogs;
class PlayerBinding;
class QLineEdit;
struct FormState;

// The form's job operations: wrap a caller's message in a request to the job
// server named by the server fields, send it, and present the reply.
class JobMessenger {
public:
    JobMessenger(FormState& state, PlayerBinding& player, Dialogs& dialogs, const QLineEdit* txtServerIP,
                 const QLineEdit* txtServerPort);

    // Runs a job: a "RunOnlineJob" request carrying strInXML plus "NLSLocale".
    std::string SubmitRequest(const std::string& strProgID, const std::string& strCommand,
                              const std::string& strInXML);
    // Hands the device a command; empty text, and nothing sent, without a camera.
    std::string SubmitParameter(const std::string& strParameter);
    // Shows the box the reply's message type calls for; true for an error or a warning.
    bool ShowMessage(const std::string& strMsg, bool bShowInformation, const std::string& strMsgPara,
                     const std::string& strMsgPara1);

private:
    std::string send();

    FormState& state_;
    PlayerBinding& player_;
    Dialogs& dialogs_;
    const QLineEdit* txtServerIP_;
    const QLineEdit* txtServerPort_;
};
