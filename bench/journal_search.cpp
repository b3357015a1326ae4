// The journal window's search on a journal of a million results, in this process: each search
// is typed into the search field and confirmed with Enter, as the user does, and timed
//   first_ms     to the list's first rows drawn (or, for a search that finds nothing, to the
//                empty list drawn): what the user waits for;
//   complete_ms  to the whole list of keys in and drawn, with the count in the status line;
// and rows is how many results it found. Every search runs once per round, the rounds in turn,
// so that each one follows another search as it does when the user types. The first round
// warms the caches and is not printed. One line per search and round:
//   search=TEXT first_ms=... complete_ms=... rows=...
//
// Usage: bench_journal_search JOURNAL ROUNDS SEARCH...
#include "journal/Journal.h"
#include "journal/LocalJournalSource.h"
#include "logic/ItemList.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList arguments = QApplication::arguments();
    const int rounds = arguments.value(2).toInt();
    if (arguments.size() < 4 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_journal_search JOURNAL ROUNDS SEARCH...\n");
        return 2;
    }
    const QStringList searches = arguments.mid(3);

    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
    const ItemList items = ItemList::builtIn();
    JournalWindow window(openSource, arguments[1], items, settings);
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("journalSearch"));
    window.show();
    JournalListModel& model = *window.model();
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return model.isComplete(); }, 120000)) {
        std::fprintf(stderr, "the journal's list was never read whole\n");
        return 1;
    }

    // The first keys of a new list replace what is shown: the model is reset then, whether the
    // rest follows or they are the whole list.
    bool reset = false;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&reset] { reset = true; });

    for (int round = 0; round <= rounds; ++round) {
        for (const QString& search : searches) {
            field->setText(search);
            QTest::qWait(50); // the machine settles between searches
            reset = false;
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(field, Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return reset || model.isComplete(); }, 60000)) {
                std::fprintf(stderr, "the search for %s showed nothing\n", qPrintable(search));
                return 1;
            }
            table->viewport()->repaint();
            const double firstMs = elapsedMs(timer);
            if (!QTest::qWaitFor([&] { return model.isComplete(); }, 60000)) {
                std::fprintf(stderr, "the search for %s never ended\n", qPrintable(search));
                return 1;
            }
            table->viewport()->repaint();
            const double completeMs = elapsedMs(timer);
            if (round > 0) {
                std::printf("search=%s first_ms=%.2f complete_ms=%.2f rows=%d\n",
                            search.toUtf8().constData(), firstMs, completeMs, model.rowCount());
            }
        }
    }
    return 0;
}
