#pragma once
#include "PlayerBinding.h"

// Asks the player to refresh its locale texts; nothing else is checked or shown.
class LocaleRefresh {
public:
    explicit LocaleRefresh(PlayerBinding& player) : player_(player) {}
    void cmfRefreshLocaleInfo_Click() { player_.refreshLocale(); }

private:
    PlayerBinding& player_;
};
