// One copy of the program at the end of a test, without its windows: the finished test is kept
// in the journal by the same keeper, and sent by the same background sender, as `velmora` does
// between the last answer and the results window.
//
//   keep_and_send JOURNAL ADDRESS NAME START_MS
//
// Waits until START_MS (milliseconds since the epoch), so that many copies finish together.
// Exits 0 once the server has confirmed the result, 1 when it has not, 2 when it was not kept.

#include "journal/FinishedTest.h"
#include "journal/ResultKeeper.h"
#include "logic/AnswerKey.h"
#include "logic/ResultReport.h"
#include "logic/TestRun.h"
#include "server/ServerSync.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    const QString journalPath = arguments.at(1);
    QString why;
    const ServerAddress address = ServerAddress::parse(arguments.at(2), &why);
    const QString name = arguments.at(3);
    const qint64 startMs = arguments.at(4).toLongLong();

    // Answers that differ from copy to copy, scored as the question window scores them.
    TTestRun run;
    AnswerSheet answers;
    const size_t seed = qHash(name);
    for (int item = 0; item < AnswerKey::ItemCount; ++item) {
        const bool yes = ((seed >> (item % 32)) & 1) != 0;
        answers.answeredYes[item] = yes;
        answers.responseMs[item] = int(300 + (seed + 97 * item) % 4000);
        run.recordAnswer(yes ? AnswerKey::Yes : AnswerKey::No);
    }

    const qint64 wait = startMs - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(wait);

    const QDateTime finishedAt = QDateTime::currentDateTime();
    const JournalRecord record = recordOfFinishedTest(
        name, finishedAt, ResultReport::dateLine(finishedAt.date()), run, answers);
    ResultKeeper keeper(journalPath);
    if (!keeper.keep(record).kept)
        return 2;

    ServerSync sync(journalPath, address);
    int code = 1;
    QObject::connect(&sync, &ServerSync::roundFinished, &app,
                     [&code](const ServerUpload::Outcome& outcome) {
                         if (!outcome.error.ok())
                             QTextStream(stderr) << outcome.error.reason() << Qt::endl;
                         code = outcome.error.ok() && outcome.waiting == 0 ? 0 : 1;
                         QCoreApplication::quit();
                     });
    sync.sendNow();
    app.exec();
    return code;
}
