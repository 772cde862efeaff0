#include "PlayerMirror.h"

#include "Caption.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

void show(QCheckBox* box, bool on)
{
    // A grayed box counts as on: left as it is while the player is on.
    if ((box->checkState() != Qt::Unchecked) == on)
        return;
    const QSignalBlocker quiet(box);
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

void PlayerMirror::follow()
{
    const std::optional<PlayerSwitches> now = player_.switches();
    if (!now)
        return;
    show(playback_.chkDecode, now->decoding);
    show(chkTalk_, now->talking);
    QPushButton* play = playback_.cmdPlay;
    play->setProperty("tag", QString(now->playing ? "1" : "0"));
    setCaption(play, now->playing ? "Pause" : "Play");
}
