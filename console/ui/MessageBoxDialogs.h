/*
 * Declares the modal message boxes, whose parent can be set after construction and is used by each
 * later box.
 */
#pragma once
#include "Dialogs.h"

class QWidget;

// Real modal message boxes over the window.
class MessageBoxDialogs : public Dialogs {
public:
    explicit MessageBoxDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void showMessage(BoxIcon icon, const std::string& title, const std::string& text) override;

private:
    QWidget* parent_;
};
