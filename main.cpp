#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "platform/SingleInstance.h"
#include "ui/AboutUnit.h"
#include "ui/ApplicationExit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/ModalWindow.h"
#include "ui/TestUnit.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <optional>

namespace {

// Qt's own dialogs and message boxes speak Russian, whatever the system language.
void loadRussianTranslation(QTranslator& translator)
{
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

} // namespace

int main(int argc, char* argv[])
{
    // A second start only brings the running copy forward, before it touches the display.
    SingleInstance instance;
    if (!instance.claim())
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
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

    // The other windows are made, in their fixed order, when first needed: the testee window
    // opens without waiting for them.
    const auto createHiddenWindows = [&] {
        if (frmTest)
            return;
        items.emplace(ItemList::builtIn());
        frmDiagramma = std::make_unique<TfrmDiagramma>(frmFIO, TestRun, terminateApplication);
        frmTest = std::make_unique<TfrmTest>(TestRun, *items, frmDiagramma.get(),
                                             terminateApplication);
        frmAbout = new TfrmAbout(&frmFIO);
    };
    QObject::connect(&frmFIO, &TfrmFIO::testStarted, &frmFIO, [&] {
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
    return QApplication::exec();
}
