#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "platform/SingleInstance.h"
#include "ui/AboutUnit.h"
#include "ui/ApplicationExit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/TestUnit.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora-32.png")));
    // Hidden windows are not closed ones: the program ends only through terminateApplication().
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator russian;
    loadRussianTranslation(russian);

    TTestRun TestRun;
    const ItemList items = ItemList::builtIn();

    TfrmFIO frmFIO(terminateApplication);
    TfrmDiagramma frmDiagramma(frmFIO, TestRun, terminateApplication);
    TfrmTest frmTest(TestRun, items, &frmDiagramma, terminateApplication);
    auto* frmAbout = new TfrmAbout(&frmFIO); // owned by the testee window, above which it opens

    QObject::connect(&frmFIO, &TfrmFIO::testStarted, &frmTest, &QWidget::show);
    QObject::connect(&frmFIO, &TfrmFIO::aboutRequested, frmAbout, &QDialog::exec);
    QObject::connect(&instance, &SingleInstance::comeForwardRequested, &frmFIO,
                     &TfrmFIO::comeForward);
    instance.listen();

    frmFIO.show();
    return QApplication::exec();
}
