// Preloaded (LD_PRELOAD) into an installed console, which has no test hook of
// its own. Once the application runs it prints what the window found at start
// and what loading the sample catalogue through the Access back end brought,
// then quits:
//   txtDBName=<the catalogue file named in the window>
//   database=<the catalogue chosen at start: "SQL Server" or "Access">
//   txtPort=<the camera port the window starts with>
//   devices=<entries in the device list after the load>
//   module=<path of each of the console's modules loaded>
//   box=<text of any message box shown meanwhile; the box is closed>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <link.h>

#include <cstdio>
#include <cstring>

namespace {

void print(const char* key, const QString& value)
{
    std::printf("%s=%s\n", key, value.toLocal8Bit().constData());
    std::fflush(stdout);
}

int printModule(dl_phdr_info* info, std::size_t, void*)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/lib/orvane/"))
        print("module", QString::fromLocal8Bit(info->dlpi_name));
    return 0;
}

QWidget* topLevel(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name))
            return widget;
    return nullptr;
}

template <typename Control>
Control* child(QWidget* form, const char* name)
{
    auto* control = form->findChild<Control*>(QLatin1String(name));
    if (!control) {
        print("missing", QLatin1String(name));
        QCoreApplication::exit(2);
    }
    return control;
}

// A failure of the load is shown in a modal box, which would hold the probe
// inside the click: its text is printed and the box closed.
void closeBoxes()
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        print("box", box->text());
        box->done(0);
    }
}

void check()
{
    QWidget* form = topLevel("Form1");
    if (!form) {
        print("missing", QStringLiteral("Form1"));
        QCoreApplication::exit(2);
        return;
    }
    auto* dbName = child<QLineEdit>(form, "txtDBName");
    auto* access = child<QRadioButton>(form, "OptDB(1)");
    auto* load = child<QPushButton>(form, "cmdLoadDevice");
    auto* devices = child<QComboBox>(form, "cboDevice");
    if (!dbName || !access || !load || !devices)
        return;
    print("txtDBName", dbName->text());
    print("database", access->isChecked() ? QStringLiteral("Access") : QStringLiteral("SQL Server"));
    print("txtPort", child<QLineEdit>(form, "txtPort")->text());

    auto* boxes = new QTimer(qApp);
    QObject::connect(boxes, &QTimer::timeout, closeBoxes);
    boxes->start(100);
    access->click();
    load->click();
    print("devices", QString::number(devices->count()));
    dl_iterate_phdr(printModule, nullptr);
    QCoreApplication::exit(0);
}

// Runs as the application object is made, before the window exists: the check
// waits for the event loop, by which time the window is shown.
void scheduleCheck()
{
    QTimer::singleShot(0, qApp, check);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleCheck)
