#pragma once

class QWidget;

// The window's site of the hosted player: its place in the window. The site,
// not the player, serves the property Height (dispatch id dispid::Height),
// written as the height of the place in pixels; the player is resized with
// its place and never receives that id.
class PlayerSite {
public:
    explicit PlayerSite(QWidget* place) : place_(place) {}
    void setHeight(float height);

private:
    QWidget* place_;
};
