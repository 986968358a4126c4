// Prints what the platform tells of the user's last input on the display the program runs on:
// "<platform> <last input time> <tick count>". tst_Platform runs it on X11 servers of its own.

#include "Platform.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const QGuiApplication application(argc, argv);
    const qint64 llLastInput = Platform::LastInputTime();
    const quint32 lNow = Platform::TickCount();
    std::printf("%s %lld %u\n", qPrintable(QGuiApplication::platformName()), static_cast<long long>(llLastInput),
                static_cast<unsigned>(lNow));
    return 0;
}
