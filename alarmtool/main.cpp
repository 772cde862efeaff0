/*
 * Answers a version request first, otherwise creates the QApplication that widgets need and hands
 * control to the tool's start-up.
 */
#include "CAlarmToolApp.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("pindrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PINDREL_VERSION));

    // --version answers without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.addVersionOption();
    parser.parse(arguments);
    // showVersion() ends the process, so no QApplication is created on this path.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    QApplication app(argc, argv);
    return CAlarmToolApp().InitInstance();
}
