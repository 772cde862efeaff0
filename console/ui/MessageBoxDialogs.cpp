/*
 * Shows a message in a modal box with a single OK button; exec() returns only once the user has
 * closed it, so the caller waits until then.
 */
#include "MessageBoxDialogs.h"

#include <QMessageBox>

void MessageBoxDialogs::showMessage(BoxIcon icon, const std::string& title, const std::string& text)
{
    const QMessageBox::Icon shown = icon == BoxIcon::Critical      ? QMessageBox::Critical
                                    : icon == BoxIcon::Exclamation ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    QMessageBox box(shown, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}
