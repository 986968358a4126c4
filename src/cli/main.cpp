// kestro-check: checks plugin files from the command line.

#include "CheckCommands.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestro"));
    return CheckCommands::Run(QCoreApplication::arguments().mid(1), stdout, stderr);
}
