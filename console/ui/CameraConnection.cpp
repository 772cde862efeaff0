#include "CameraConnection.h"

#include "BusyPointer.h"
#include "Caption.h"
#include "NumericConversion.h"
#include "PresetList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int ConnectDispatch = 2;
constexpr int ConnectProxy = 3;
constexpr std::int32_t ProxyPort = 6000;

std::string text(const QLineEdit* box) { return box->text().toStdString(); }

} // namespace

AddCameraArgs CameraConnection::readCameraFields(int connectTypeIndex)
{
    // Read and converted one by one in argument order, so the first bad field
    // is the one reported.
    const CameraPanel& c = camera_;
    AddCameraArgs args;
    args.connectType = static_cast<std::int16_t>(connectTypeIndex + 1);
    args.deviceLib = text(c.txtDeviceLib);
    args.deviceKey = toInt16(text(c.txtDeviceKey));
    args.domeType = toInt16(c.cboDomeType->currentText().toStdString());
    args.videoStandard = static_cast<std::int16_t>(c.cboNTSC->currentIndex());
    args.serverIP = text(server_.txtServerIP);
    args.serverPort = connectTypeIndex == ConnectProxy ? ProxyPort : toInt32(text(server_.txtServerPort));
    args.networkIP = text(c.txtIP);
    args.networkPort = toInt32(text(c.txtPort));
    args.channel = toInt16(text(c.txtDeviceID));
    args.out = &addCameraOut_;
    args.nodeKey = text(c.txtNodeKey);
    args.account = text(c.txtAccount);
    args.password = text(c.txtPwd);
    return args;
}

void CameraConnection::recordDeviceContext()
{
    const CameraPanel& c = camera_;
    DeviceContext& device = device_;
    device.NodeKey = text(c.txtNodeKey);
    device.ServiceID = "V";
    device.DeviceLib = text(c.txtDeviceLib);
    device.NetworkIP = text(c.txtIP);
    device.NetworkPort = text(c.txtPort);
    device.DeviceAccount = text(c.txtAccount);
    device.DevicePassword = text(c.txtPwd);
    device.DeviceNode = text(c.txtDeviceID);
}

void CameraConnection::cmdAddCam_Click()
{
    player_.removeCameras();
    const int connectType = server_.ConnectType->currentIndex();
    // A dispatch connection hands no camera to the player.
    const bool adds = connectType >= 0 && connectType != ConnectDispatch;
    if (adds) {
        try {
            const AddCameraArgs camera = readCameraFields(connectType);
            // The player serves the window's events while the camera answers;
            // the pointer says the add is under way.
            const BusyPointer busy;
            player_.addCamera(camera);
        } catch (...) {
            // A player that kept the camera before keeps its presets listed;
            // one left empty lists none.
            if (player_.currentCamera().empty())
                presets_.clear();
            throw;
        }
    }
    try {
        presets_.GetPreset(text(camera_.txtNodeKey));
    } catch (...) {
        // The player already shows the new camera: later commands must address
        // it, not the device added before.
        if (adds)
            recordDeviceContext();
        throw;
    }
    recordDeviceContext();
}

void CameraConnection::cmdPlay_Click()
{
    if (player_.currentCamera().empty())
        return;
    QPushButton* play = playback_.cmdPlay;
    if (play->property("tag").toString() == "0") {
        player_.setPlaying(true);
        if (playback_.chkAudio->checkState() == Qt::Checked)
            player_.setAudioEnabled(true);
        play->setProperty("tag", QString("1"));
        setCaption(play, "Pause");
    } else {
        player_.setPlaying(false);
        play->setProperty("tag", QString("0"));
        setCaption(play, "Play");
    }
    player_.setProperty24(true);
    player_.setProperty33(true);
}

void CameraConnection::PlayerMessage(const std::string& code, const std::string& /*text*/)
{
    // Unchecking raises the box's own handler, which ends the talk.
    if (code == "W0083")
        chkTalk_->setCheckState(Qt::Unchecked);
}
