// kestro-check: checks plugin files from the command line.

#include "CheckCommands.h"

#include <QCoreApplication>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // A run allocates and frees a page's buffers (tens of kilobytes to a few megabytes) for every
    // plugin. glibc would hand the freed top of the heap back to the system after each page and
    // grow it again for the next one, and would serve the larger buffers from mappings of their own
    // that it raises its threshold for as it goes: two system calls and fresh zeroed pages per page.
    // The heap is kept instead (a run's peak stays what its largest page needs), and only buffers
    // beyond 32 MiB get a mapping of their own, which goes back to the system when freed.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TOP_PAD, 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestro"));
    return CheckCommands::Run(QCoreApplication::arguments().mid(1), stdout, stderr);
}
