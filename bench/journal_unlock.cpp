// One run of the journal window on a protected journal, in this process, reporting on one line:
//   derive_ms        the password's key derivation alone, with the journal's own parameters: the
//                    reference, measured first;
//   first_rows_ms    from Enter in the password field to the list's first rows drawn;
//   whole_ms         to every result open and the whole list in;
//   search_ms        a search typed and confirmed with Enter once every result is open, to its
//                    list in and drawn (the median of five);
//   search_rows      how many results it found;
//   hwm_kb           the process's peak resident memory at the end.
//
// Usage: bench_journal_unlock JOURNAL PASSWORD SEARCH
#include "FirstRows.h"

#include "journal/JournalProtection.h"
#include "journal/JournalSource.h"
#include "logic/ItemList.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}



} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: bench_journal_unlock JOURNAL PASSWORD SEARCH\n");
        return 2;
    }
    const QString& path = arguments[1];
    const std::optional<JournalKeys> kept = JournalProtection::keysOf(path);
    if (!kept) {
        std::fprintf(stderr, "the journal is not protected\n");
        return 1;
    }
    QElapsedTimer derivation;
    derivation.start();
    if (!JournalProtection::unlock(*kept, arguments[2]).keys) {
        std::fprintf(stderr, "the password does not open the journal\n");
        return 1;
    }
    const double deriveMs = elapsedMs(derivation);

    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
    const ItemList items = ItemList::builtIn();
    JournalWindow window([](const QString& chosen) { return JournalWindow::openJournalFile(chosen); },
                         path, items, settings);
    window.show();
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("journalPassword"));
    if (!QTest::qWaitForWindowExposed(&window) || !window.isLocked()) {
        std::fprintf(stderr, "the window did not open locked\n");
        return 1;
    }
    QElapsedTimer sinceOk;
    FirstRows firstRows(*table, sinceOk);
    field->setText(arguments[2]);
    sinceOk.start();
    QTest::keyClick(field, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return firstRows.ms >= 0; }, 60000)) {
        std::fprintf(stderr, "no rows were drawn\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return window.model() && window.model()->isComplete(); }, 300000)) {
        std::fprintf(stderr, "the list was never read whole\n");
        return 1;
    }
    const double wholeMs = elapsedMs(sinceOk);
    JournalListModel& model = *window.model();
    QTest::qWait(300);

    auto* search = window.findChild<QLineEdit*>(QStringLiteral("journalSearch"));
    std::vector<double> searches;
    for (int i = 0; i < 5; ++i) {
        search->clear();
        QTest::keyClick(search, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return model.isComplete(); }, 60000)) {
            std::fprintf(stderr, "the whole list never came back\n");
            return 1;
        }
        search->setText(arguments[3]);
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(search, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return model.isComplete(); }, 60000)) {
            std::fprintf(stderr, "the search never ended\n");
            return 1;
        }
        table->viewport()->repaint();
        searches.push_back(elapsedMs(timer));
    }
    std::sort(searches.begin(), searches.end());

    std::printf("derive_ms=%.2f first_rows_ms=%.2f whole_ms=%.2f search_ms=%.2f search_rows=%d "
                "hwm_kb=%lld\n",
                deriveMs, firstRows.ms, wholeMs, searches[searches.size() / 2], model.rowCount(),
                peakKb());
    return 0;
}
