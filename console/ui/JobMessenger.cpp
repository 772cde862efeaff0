/*
 * Wraps a caller's message in a request, sends it to the server and shows what came back. A job or
 * command is composed in the one shared command document. sendComposedJob and sendComposedCommand
 * take its text out first, because SubmitRequest and SubmitParameter clear that same document to
 * build the outer request, which send then reads from it. ShowMessage loads the reply into it too,
 * so a composed message must be sent before a reply is shown.
 */
#include "JobMessenger.h"

#include "Dialogs.h"
#include "NumericConversion.h"
#include "PlayerBinding.h"
#include "Trace.h"

#include <chrono>
#include <exception>

namespace {

constexpr const char* RootPath = "/KovMSG";

// The body of a box the reply type alone decides: the reply's own
// description when it carries one, else a plain sentence.
std::string describedOr(const MessageDocument& reply, const std::string& sentence)
{
    const std::string content = reply.GetAttribute(RootPath, "Errcontent");
    return content.empty() ? sentence : content;
}

// The device command a parameter names, for the trace: read from the text
// as it stands, not parsed.
std::string commandOf(const std::string& parameter)
{
    // A missing start tag makes the second search begin at npos and fail too. The 9 below is the
    // length of "<Command>": in "<Command>Go</Command>" start is 0 and end is 11, so 2 characters
    // are taken from position 9.
    const std::size_t start = parameter.find("<Command>");
    const std::size_t end = parameter.find("</Command>", start);
    if (start == std::string::npos || end == std::string::npos)
        return "(no command)";
    return parameter.substr(start + 9, end - start - 9);
}

// The reply's message type as the trace shows it.
std::string replyType(const std::string& reply)
{
    const std::size_t at = reply.find("msgtype=\"");
    if (at == std::string::npos)
        return "reply";
    // The text searched for is 9 characters long, so when it is found at 10 the value starts at
    // 19. Without a closing quote the count becomes huge and substr stops at the end of the reply.
    const std::size_t end = reply.find('"', at + 9);
    return "reply of type " + reply.substr(at + 9, end - at - 9);
}

} // namespace

JobMessenger::JobMessenger(PlayerBinding& player, Dialogs& dialogs, ServerAddress server, int timeoutSeconds,
                           Trace* trace, WhileBusy whileBusy)
    : player_(player),
      dialogs_(dialogs),
      server_(std::move(server)),
      whileBusy_(std::move(whileBusy)),
      timeoutSeconds_(timeoutSeconds),
      trace_(trace)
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

// Hands out the shared document itself, so each call discards what an earlier caller composed
// there.
MessageDocument& JobMessenger::compose()
{
    MessageDocument& doc = commandDocument();
    doc.Clear();
    return doc;
}

const std::string& JobMessenger::sendComposedJob(const std::string& progId, const std::string& command)
{
    // Copied out as text before SubmitRequest clears the document it comes from.
    const std::string message = commandDocument().GetXml();
    lastReply_ = SubmitRequest(progId, command, message);
    return lastReply_;
}

const std::string& JobMessenger::sendComposedCommand()
{
    const std::string parameter = commandDocument().GetXml();
    // An exception from sending leaves the earlier reply in place; without a current camera the
    // empty result replaces it.
    lastReply_ = SubmitParameter(parameter);
    return lastReply_;
}

// References from compose() or commandDocument() dangle after this. The next use creates the
// objects anew; the last reply is kept.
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
        // A separate document takes the caller's message, so the locale is added without touching
        // the shared one; the resulting text travels as the value of JobKovMsg.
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
    return send("RunOnlineJob " + strProgID + " " + strCommand);
}

std::string JobMessenger::SubmitParameter(const std::string& strParameter)
{
    // Checked before compose(), so without a camera the command document keeps its content.
    if (player_.currentCamera().empty())
        return {};
    MessageDocument& doc = compose();
    doc.SetValue("MsgType", "ExecParameter", 0);
    doc.SetValue("Parameter", strParameter, 0);
    return send("ExecParameter " + commandOf(strParameter));
}

std::string JobMessenger::send(const std::string& what)
{
    // Held until the function returns or throws, so it covers the whole wait.
    const std::shared_ptr<void> busy = whileBusy_ ? whileBusy_() : nullptr;
    const auto [host, portText] = server_();
    const std::string request = commandDocument().GetXml();
    const std::int32_t port = toInt32(portText);
    if (!trace_)
        return client().SendRequest(host, port, request);

    TraceEntry entry;
    entry.kind = TraceEntry::Kind::Job;
    entry.time = std::chrono::system_clock::now();
    entry.what = what;
    entry.fields = {{"server", host + ":" + std::to_string(port)}, {"requestBytes", std::to_string(request.size())}};
    const auto started = std::chrono::steady_clock::now();
    // Completes the entry and moves it into the trace, so it is meant to run once per request. The
    // request and reply are joined and go through maskPasswords before being stored.
    const auto record = [&](std::string outcome, const std::string& reply) {
        entry.duration =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        entry.outcome = std::move(outcome);
        entry.fields.emplace_back("replyBytes", std::to_string(reply.size()));
        entry.detail = maskPasswords(request + "\n\n" + reply);
        trace_->add(std::move(entry));
    };
    try {
        std::string reply = client().SendRequest(host, port, request);
        record(replyType(reply), reply);
        return reply;
    } catch (const std::exception& failure) {
        // A failed request is traced with an empty reply, then rethrown so the caller still learns
        // of it.
        record(failure.what(), {});
        throw;
    }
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
    // A confirmation returns false whether or not its box is shown.
    if (type == "M" && bShowInformation)
        dialogs_.showMessage(BoxIcon::Information, "Confirm Message",
                             describedOr(reply, "The job server sent a confirmation."));
    return false;
}
