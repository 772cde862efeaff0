#pragma once
#include <QComboBox>

#include <functional>
#include <memory>
#include <utility>

// Runs `handler` once for every selection of an entry of `list`: one made by
// code (setCurrentIndex) and every pick by the tester, also of the entry that
// is current already, as after typing into an editable list, which leaves
// the list showing no entry. Qt raises currentIndexChanged and then, for a
// pick, activated at once; the second one of such a pair is not run again.
// What marks the pair is forgotten when control returns to the event loop
// (after the handler, whose message boxes run loops of their own), and no
// later pick can come before that.
inline void onEverySelection(QComboBox* list, QObject* context, std::function<void()> handler)
{
    auto changedNow = std::make_shared<bool>(false);
    QObject::connect(list, &QComboBox::currentIndexChanged, context, [list, changedNow, handler] {
        handler();
        *changedNow = true;
        QMetaObject::invokeMethod(list, [changedNow] { *changedNow = false; }, Qt::QueuedConnection);
    });
    QObject::connect(list, &QComboBox::activated, context, [changedNow, handler] {
        if (!std::exchange(*changedNow, false))
            handler();
    });
}
