#include "JobMessenger.h"

#include "BusyPointer.h"
#include "Dialogs.h"
#include "NumericConversion.h"
#include "PlayerBinding.h"

#include <QLineEdit>

namespace {

constexpr const char* RootPath = "/KovMSG";

// The body of a box the reply type alone decides: the reply's own
// description when it carries one, else a plain sentence.
std::string describedOr(const MessageDocument& reply, const std::string& sentence)
{
    const std::string content = reply.GetAttribute(RootPath, "Errcontent");
    return content.empty() ? sentence : content;
}

} // namespace

JobMessenger::JobMessenger(PlayerBinding& player, Dialogs& dialogs, const QLineEdit* txtServerIP,
                           const QLineEdit* txtServerPort, int timeoutSeconds)
    : player_(player),
      dialogs_(dialogs),
      txtServerIP_(txtServerIP),
      txtServerPort_(txtServerPort),
      timeoutSeconds_(timeoutSeconds)
{
}

MessageDocument& JobMessenger::commandDocument()
{
    if (!commandDoc_)
        commandDoc_ = std::make_unique<MessageDocument>();
    return *commandDoc_;
}

RequestClient& JobMessenger::client()
{
    if (!client_)
        client_ = std::make_unique<RequestClient>(timeoutSeconds_);
    return *client_;
}

MessageDocument& JobMessenger::compose()
{
    MessageDocument& doc = commandDocument();
    doc.Clear();
    return doc;
}

const std::string& JobMessenger::sendComposedJob(const std::string& progId, const std::string& command)
{
    const std::string message = commandDocument().GetXml();
    lastReply_ = SubmitRequest(progId, command, message);
    return lastReply_;
}

const std::string& JobMessenger::sendComposedCommand()
{
    const std::string parameter = commandDocument().GetXml();
    lastReply_ = SubmitParameter(parameter);
    return lastReply_;
}

void JobMessenger::release()
{
    commandDoc_.reset();
    client_.reset();
}

std::string JobMessenger::SubmitRequest(const std::string& strProgID, const std::string& strCommand,
                                        const std::string& strInXML)
{
    std::string inner;
    {
        MessageDocument message;
        message.LoadXml(strInXML);
        message.SetValue("NLSLocale", "ENG", 0);
        inner = message.GetMessageText();
    }
    MessageDocument& doc = compose();
    doc.SetValue("MsgType", "RunOnlineJob", 0);
    doc.SetValue("JobProgID", strProgID, 0);
    doc.SetValue("JobCommand", strCommand, 0);
    doc.SetValue("JobKovMsg", inner, 0);
    doc.SetAttribute("KovMSG", "Userid", "Admin", 0);
    doc.SetAttribute("KovMSG", "Locale", "ENG", 0);
    return send();
}

std::string JobMessenger::SubmitParameter(const std::string& strParameter)
{
    if (player_.currentCamera().empty())
        return {};
    MessageDocument& doc = compose();
    doc.SetValue("MsgType", "ExecParameter", 0);
    doc.SetValue("Parameter", strParameter, 0);
    return send();
}

std::string JobMessenger::send()
{
    const BusyPointer busy;
    const std::string host = txtServerIP_->text().toStdString();
    const std::string portText = txtServerPort_->text().toStdString();
    const std::string request = commandDocument().GetXml();
    const std::int32_t port = toInt32(portText);
    return client().SendRequest(host, port, request);
}

bool JobMessenger::ShowMessage(const std::string& strMsg, bool bShowInformation, const std::string&,
                               const std::string&)
{
    MessageDocument& reply = compose();
    reply.SetXml(strMsg);
    const std::string type = reply.GetAttribute(RootPath, "msgtype");

    if (type == "S") {
        const std::string number = reply.GetAttribute(RootPath, "Errmsgno");
        const std::string source = reply.GetAttribute(RootPath, "ErrSource");
        const std::string content = reply.GetAttribute(RootPath, "Errcontent");
        dialogs_.showMessage(BoxIcon::Critical, "Error Message",
                             "Error Code:" + number + "\r\nError Source:" + source + "\r\nError Content:" + content);
        return true;
    }
    if (type == "E") {
        dialogs_.showMessage(BoxIcon::Critical, "Error Message",
                             describedOr(reply, "The job server reported an error."));
        return true;
    }
    if (type == "W") {
        dialogs_.showMessage(BoxIcon::Exclamation, "Warning Message",
                             describedOr(reply, "The job server answered with a warning."));
        return true;
    }
    if (type == "M" && bShowInformation)
        dialogs_.showMessage(BoxIcon::Information, "Confirm Message",
                             describedOr(reply, "The job server sent a confirmation."));
    return false;
}
