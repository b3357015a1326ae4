#include "app/TestProgram.h"

#include "app/CommandLine.h"
#include "app/MachineSettings.h"
#include "app/RunSetup.h"
#include "app/UserSettings.h"
#include "journal/PendingResults.h"
#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "platform/SingleInstance.h"
#include "server/ServerSync.h"
#include "ui/AboutUnit.h"
#include "ui/ApplicationExit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/ModalWindow.h"
#include "ui/ResultJournaling.h"
#include "ui/TestUnit.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The results window's save dialog opens where this account saved its last report, in any run,
// with a journal or without: the folder says nothing of a testee.
TfrmDiagramma::LastSaveFolder lastReportFolder()
{
    // A QSettings of its own each time: the file is read anew, and written before the next test.
    return {[] {
                const QSettings settings(UserSettings::Organization.toString(),
                                         UserSettings::Application.toString());
                return UserSettings::reportFolder(settings);
            },
            [](const QString& folder) {
                QSettings settings(UserSettings::Organization.toString(),
                                   UserSettings::Application.toString());
                UserSettings::setReportFolder(settings, folder);
            }};
}

} // namespace

int runTest(int argc, char* argv[], const CommandLine& command)
{
    // A second start only brings the running copy forward, before it touches the display.
    SingleInstance instance;
    if (!instance.claim())
        return 0;

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora-32.png")));
    // The windows are set in Arial; making it the default too spares loading a font that
    // nothing shows.
    QFont arial = QApplication::font();
    arial.setFamilies({QStringLiteral("Arial")});
    QApplication::setFont(arial);
    // Hidden windows are not closed ones: the program ends only through terminateApplication().
    QApplication::setQuitOnLastWindowClosed(false);

    TTestRun TestRun;
    std::optional<ItemList> items; // read with the question window that shows them

    TfrmFIO frmFIO(terminateApplication);
    std::unique_ptr<TfrmDiagramma> frmDiagramma;
    std::unique_ptr<TfrmTest> frmTest;
    TfrmAbout* frmAbout = nullptr; // owned by the testee window, above which it opens

    // The journal is looked at only when a test ends: nothing of it slows the start.
    const std::optional<QString> journalPath = chosenJournal(command);
    std::unique_ptr<ResultJournaling> journaling;
    // Results not yet on the journal server go there in the background, from the start on.
    std::unique_ptr<ServerSync> serverSync;

    // The other windows are made, in their fixed order, when first needed: the testee window
    // opens without waiting for them.
    const auto createHiddenWindows = [&] {
        if (frmTest)
            return;
        items.emplace(ItemList::builtIn());
        frmDiagramma = std::make_unique<TfrmDiagramma>(frmFIO, TestRun, terminateApplication);
        frmDiagramma->setLastSaveFolder(lastReportFolder());
        frmTest =
            std::make_unique<TfrmTest>(TestRun, *items, frmDiagramma.get(), terminateApplication);
        frmAbout = new TfrmAbout(&frmFIO);
        journaling = std::make_unique<ResultJournaling>(
            frmFIO, TestRun, *frmTest, *frmDiagramma, journalPath,
            [&command] { return groupForResult(command); }, MachineSettings::pinnedKey());
        if (serverSync)
            QObject::connect(journaling.get(), &ResultJournaling::resultKept, serverSync.get(),
                             &ServerSync::sendNow);
    };
    // A test begins at this computer: a journal window open beside it locks, so that the last
    // pupil's results are not left on the screen behind the test. Nothing waits for the answer.
    const auto lockJournalWindow = [&app] {
        SingleInstance::tellWithoutWaiting(journalWindowInstanceName(), InstanceRequest::lock(),
                                           &app);
    };
    QObject::connect(&frmFIO, &TfrmFIO::testStarted, &frmFIO, [&] {
        lockJournalWindow();
        createHiddenWindows();
        frmTest->show();
    });
    QObject::connect(&frmFIO, &TfrmFIO::aboutRequested, &frmFIO, [&] {
        createHiddenWindows();
        openModal(frmAbout);
    });
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &frmFIO,
                     &TfrmFIO::comeForward);

    frmFIO.show();
    // Neither is needed to draw the testee window; both are in place before any event is taken.
    QTranslator russian;
    loadRussianTranslation(russian);
    instance.listen();
    lockJournalWindow();
    // Results that an earlier run could not give the journal wait beside it: the journal is
    // opened for them as soon as the testee window is up, not when the next test ends.
    if (journalPath && PendingResults::anyWaiting(*journalPath))
        QTimer::singleShot(0, &frmFIO, createHiddenWindows);
    if (const std::optional<ServerAddress> server =
            chosenServer(command, journalPath.has_value())) {
        serverSync = std::make_unique<ServerSync>(
            *journalPath, *server, ServerSync::DefaultRetryInterval, MachineSettings::pinnedKey());
        // The test windows say nothing of the server; whoever looks at the output learns why
        // results wait, once for each new cause.
        QObject::connect(serverSync.get(), &ServerSync::roundFinished, serverSync.get(),
                         [said = QString()](const ServerUpload::Outcome& outcome) mutable {
                             const QString reason = outcome.error.reason();
                             if (reason != said && !reason.isEmpty())
                                 QTextStream(stderr) << "velmora: " << reason << Qt::endl;
                             said = reason;
                         });
        serverSync->sendNow();
    }
    return QApplication::exec();
}
