// The baseline of orvane-run's start: a program that loads Qt Core and the
// console's settings (orvane.ini's [Console] group with QSettings), then
// makes its first step, one TCP connection to the port it is given.
//
// Usage: core_settings_start INI PORT
#include <QCoreApplication>
#include <QSettings>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    QCoreApplication application(argc, argv);
    QSettings settings(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat);
    settings.beginGroup("Console");
    const QString timeout = settings.value("JobTimeoutSeconds", "30").toString();
    if (timeout.isEmpty())
        return 1;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 1;
    const char line[] = "CH:start#AD:1";
    const bool sent = ::write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    ::close(fd);
    return sent ? 0 : 1;
}
