// Protects a journal of bench_make_journal's with a password, as the journal window's
// "Защитить журнал…" does: the key derivation tuned on this computer, every result sealed under
// the journal's content key, the clear copies erased. Prints how long it took and the recovery
// code's length (the code itself is of no use here).
//
// Usage: bench_protect_journal JOURNAL PASSWORD
#include "journal/JournalProtection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: bench_protect_journal JOURNAL PASSWORD\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const JournalProtection::Protected done = JournalProtection::protect(arguments[1], arguments[2]);
    if (!done.ok()) {
        std::fprintf(stderr, "not protected: %s\n", qPrintable(done.error.reason()));
        return 1;
    }
    std::printf("protected in %.1f s\n", timer.nsecsElapsed() / 1e9);
    return 0;
}
