/*
 * Shows each text in a fresh box whose nested event loop holds the caller until it is dismissed.
 */
#include "WarningBoxes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

void WarningBoxes::show(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, title(), QString::fromStdString(text), QMessageBox::Ok, owner_);
    box.exec();
}

QString WarningBoxes::title()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
