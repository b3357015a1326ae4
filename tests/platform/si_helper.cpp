// A stand-in for a Velmora start, driven by tst_singleinstance.
//
//   si_helper <name> <requests to wait for> <seconds to run at most>
//
// Prints "claiming", then "forwarded" (exit code 0) or "running" (exit code 10). The running copy
// quits once it has received the given number of come-forward requests or its time is up, and
// then prints "forwards <count>". No QCoreApplication exists during claim(), just as in main().

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: si_helper <name> <requests> <seconds>\n", stderr);
        return 2;
    }
    const int wantedRequests = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);

    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    say("claiming");
    if (!instance.claim()) {
        say("forwarded");
        return 0;
    }

    QCoreApplication app(argc, argv);
    if (!instance.listen()) {
        say("listen-failed");
        return 3;
    }
    say("running");

    int requests = 0;
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &app, [&] {
        if (++requests == wantedRequests)
            app.quit();
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("forwards %d\n", requests);
    std::fflush(stdout);
    return 10;
}
