// Times what a testee waits for after the 57th answer: from the press of the answer button to
// the first drawing of the results window, with the result written to a journal on disk (one
// transaction, fsync included) or, with --no-journal, not written at all.
//
// One measurement per process, so that each pays what the program pays once per test: loading
// the SQLite driver, opening the journal, the first showing of the results window. The windows
// are put together as main.cpp does, offscreen, and the first 56 items are answered first, with
// a pause after the question window opens as a testee reading the first item makes.
//
// Usage: bench_record_result --no-journal | --journal PATH
// Prints "record_ms=<milliseconds>"; exits non-zero when the result was not kept.
#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/ResultJournaling.h"
#include "ui/TestUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// Notes when the watched window first draws itself.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QElapsedTimer& clock)
        : m_clock(clock)
    {
    }
    qint64 paintedAtNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && paintedAtNs < 0)
            paintedAtNs = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& m_clock;
};

constexpr char pattern[] = "yynynnyyynnynyyynnnyynynnyyynynnnyyynnnynynyyynnyyynnynyn";

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    const QStringList arguments = QCoreApplication::arguments();
    std::optional<QString> journalPath;
    if (arguments.size() == 3 && arguments[1] == u"--journal")
        journalPath = arguments[2];
    else if (arguments.size() != 2 || arguments[1] != u"--no-journal") {
        std::fprintf(stderr, "usage: bench_record_result --no-journal | --journal PATH\n");
        return 2;
    }
    QFont arial = QApplication::font();
    arial.setFamilies({QStringLiteral("Arial")});
    QApplication::setFont(arial);
    QApplication::setQuitOnLastWindowClosed(false);
    // Every press is taken at once; the real testee is slower than the double-click interval.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);

    const auto ignoreExit = [] {};
    TTestRun run;
    TfrmFIO testee(ignoreExit);
    testee.show();
    testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"))->setText(QStringLiteral("Жуков Иван"));
    const ItemList items = ItemList::builtIn();
    TfrmDiagramma results(testee, run, ignoreExit);
    TfrmTest questions(run, items, &results, ignoreExit);
    ResultJournaling journaling(testee, run, questions, results, journalPath);
    testee.hide();
    questions.show();
    QTest::qWait(500);

    auto* yes = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_3"));
    auto* no = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_2"));
    for (int item = 0; item < 56; ++item) {
        QTest::mouseClick(pattern[item] == 'y' ? yes : no, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);

    QElapsedTimer clock;
    FirstPaint painted(clock);
    results.installEventFilter(&painted);
    clock.start();
    QTest::mouseClick(pattern[56] == 'y' ? yes : no, Qt::LeftButton);
    while (painted.paintedAtNs < 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (painted.paintedAtNs < 0) {
        std::fprintf(stderr, "bench_record_result: the results window was not drawn\n");
        return 1;
    }
    if (journalPath && journaling.keptRecord().isNull()) {
        std::fprintf(stderr, "bench_record_result: the result was not kept in %s\n",
                     qPrintable(*journalPath));
        return 1;
    }
    std::printf("record_ms=%.3f\n", double(painted.paintedAtNs) / 1e6);
    return 0;
}
