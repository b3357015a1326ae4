// Stands in for the program saving its report, for tst_reportfile, which runs it as another user:
// writes the text on standard input to the file named by the first argument and prints why the
// save failed, if it did. A second argument limits the size of any file the process writes, in
// bytes: a disk that takes only part of the report.

#include "logic/ReportFile.h"

#include <QFile>
#include <QTextStream>

#include <csignal>
#include <string>

#include <sys/resource.h>

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
        return 2;
    if (argc == 3) {
        // Past the limit a write is cut short and then fails, instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const auto bytes = rlim_t(std::stoul(argv[2]));
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const ReportFile::WriteResult result =
        ReportFile::write(QString::fromLocal8Bit(argv[1]), QString::fromUtf8(input.readAll()),
                          SaveTarget::Readers::AsUsual);
    QTextStream(stdout) << result.error;
    return result.saved ? 0 : 1;
}
