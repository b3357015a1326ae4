// One run of the journal window on a journal, in this process, reporting on one line:
//   first_rows_ms    from the start of main() to the list's first rows drawn;
//   complete_ms      to the whole list of keys in (the rest is read in the background);
//   scroll_ms        dragging the scroll bar from the top to the end in 100 steps, each step
//                    drawn before the next: the whole drag, and scroll_step_max_ms its slowest
//                    step (a stall would show there);
//   end_key_ms       Ctrl+End from the top, drawn;
//   search_ms        a search typed and confirmed with Enter, to its whole list in and drawn;
//   search_rows      how many results it found;
//   hwm_kb           the process's peak resident memory at the end.
//
// Usage: bench_journal_window JOURNAL SEARCH
#include "FirstRows.h"

#include "journal/Journal.h"
#include "journal/LocalJournalSource.h"
#include "logic/ItemList.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

QElapsedTimer sinceStart;

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}



JournalWindow::OpenedSource openSource(const QString& path)
{
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal)
        return {nullptr, opened.error.reason()};
    return {std::make_unique<LocalJournalSource>(std::move(opened.journal)), QString()};
}

} // namespace

int main(int argc, char* argv[])
{
    sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: bench_journal_window JOURNAL SEARCH\n");
        return 2;
    }
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
    const ItemList items = ItemList::builtIn();
    JournalWindow window(openSource, arguments[1], items, settings);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    FirstRows firstRows(*table, sinceStart);
    window.show();
    if (!QTest::qWaitFor([&] { return firstRows.ms >= 0; }, 60000)) {
        std::fprintf(stderr, "no rows were drawn\n");
        return 1;
    }
    JournalListModel& model = *window.model();
    if (!QTest::qWaitFor([&] { return model.isComplete(); }, 120000)) {
        std::fprintf(stderr, "the list was never read whole\n");
        return 1;
    }
    const double completeMs = elapsedMs(sinceStart);
    QTest::qWait(200);

    QScrollBar* bar = table->verticalScrollBar();
    QElapsedTimer timer;
    double stepMax = 0;
    timer.start();
    constexpr int steps = 100;
    for (int step = 1; step <= steps; ++step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(int(qint64(bar->maximum()) * step / steps));
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        stepMax = std::max(stepMax, elapsedMs(one));
    }
    const double scrollMs = elapsedMs(timer);

    table->scrollToTop();
    table->viewport()->repaint();
    table->setFocus();
    timer.restart();
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    table->viewport()->repaint();
    const double endKeyMs = elapsedMs(timer);

    auto* search = window.findChild<QLineEdit*>(QStringLiteral("journalSearch"));
    search->setText(arguments[2]);
    timer.restart();
    QTest::keyClick(search, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return model.isComplete(); }, 60000)) {
        std::fprintf(stderr, "the search never ended\n");
        return 1;
    }
    table->viewport()->repaint();
    const double searchMs = elapsedMs(timer);

    std::printf("first_rows_ms=%.2f complete_ms=%.2f scroll_ms=%.2f scroll_step_max_ms=%.2f "
                "end_key_ms=%.2f search_ms=%.2f search_rows=%d hwm_kb=%lld\n",
                firstRows.ms, completeMs, scrollMs, stepMax, endKeyMs, searchMs, model.rowCount(),
                peakKb());
    return 0;
}
