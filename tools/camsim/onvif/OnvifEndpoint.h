#pragma once
#include "CameraIdentity.h"
#include "CamsimLog.h"
#include "DeviceService.h"
#include "DigestLogin.h"
#include "EventService.h"
#include "HttpExchange.h"
#include "ImagingService.h"
#include "Media2Service.h"
#include "MediaService.h"
#include "OnvifService.h"
#include "OnvifSettings.h"
#include "PtzService.h"
#include "SnapshotSource.h"
#include "SoapRequest.h"
#include "UsernameTokenCheck.h"

#include <optional>
#include <string>

struct Camera;
class FaultController;

// The account's two checks, shared by every camera of a camsim.
struct AccountCheck {
    explicit AccountCheck(const OnvifSettings& settings)
        : token(settings.account, settings.password, UsernameTokenCheck::DefaultWindow, settings.clock),
          digest({"camsim", settings.account, settings.password, settings.digestOffer, settings.nonceLifetime})
    {
    }
    UsernameTokenCheck token;
    DigestLogin digest;
};

// The HTTP side of one camera: reads each request, checks its login, hands
// a SOAP request to the service at its path and writes the answer or the
// fault in the request's SOAP version; serves snapshots and camsim's own
// motion trigger. Before login a client may ask the clock, the services and
// capabilities, the WSDL address and the endpoint reference; everything
// else needs the account, as the login rule asks for it.
class OnvifEndpoint {
public:
    // How long a motion started by camsim's own request lasts, unless it
    // names its seconds.
    static constexpr int MotionSeconds = 5;

    // `snapshots` may be null: snapshot requests are then refused.
    OnvifEndpoint(Camera& camera, const CameraIdentity& identity, int rtspPort, const OnvifSettings& settings,
                  AccountCheck& account, CamsimLog& log, SnapshotSource* snapshots);

    // Never throws: every request gets an answer through `reply`, at once or
    // (a long poll) later.
    void serve(const HttpRequest& request, HttpReply reply);

    // Takes camsim's fault requests (none: they are not found).
    void setFaults(FaultController* faults) { faults_ = faults; }
    EventService& events() { return events_; }

private:
    enum class Carried { None, Token, Digest, Both };
    struct Service {
        const char* name;
        OnvifService* service;
    };
    Service serviceAt(const std::string& path);
    void answerSoap(const HttpRequest& request, const Service& service, HttpReply reply);
    void requireLogin(const pugi::xml_node& header, bool tokenGiven, DigestLogin::Verdict digest);
    // Requests outside SOAP (snapshots, the motion trigger) log in by Digest
    // whatever the rule for SOAP: no token can come with them. Nothing when
    // the login is right; else the 401 to send.
    std::optional<HttpAnswer> digestRefusal(const HttpRequest& request);
    void snapshot(const HttpRequest& request, HttpReply reply);
    void triggerMotion(const HttpRequest& request, HttpReply reply);
    void startFault(const HttpRequest& request, HttpReply reply);
    // The account is refused: always (--refuse-credentials) or while its password is changed.
    bool refusingLogins() const;
    // 401 with a Digest challenge, and a NotAuthorized fault as its body.
    HttpAnswer challenge(bool stale, SoapVersion version) const;
    std::string finished(std::string body) const; // broken when told to break every answer

    Camera& camera_;
    const CameraIdentity identity_;
    const OnvifSettings& settings_;
    AccountCheck& account_;
    CamsimLog& log_;
    SnapshotSource* snapshots_;
    FaultController* faults_ = nullptr;
    DeviceService device_;
    MediaService media_;
    Media2Service media2_;
    PtzService ptz_;
    ImagingService imaging_;
    EventService events_;
};
