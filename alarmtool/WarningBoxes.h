#pragma once
#include "MessageBoxes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// Real message boxes, shown over the owner window when there is one.
class WarningBoxes : public MessageBoxes {
public:
    explicit WarningBoxes(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    void show(const std::string& text) override;

    // The running program file's name without its extension.
    static QString title();

private:
    QPointer<QWidget> owner_;
};
