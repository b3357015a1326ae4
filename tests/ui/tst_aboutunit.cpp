/*
 * Checks the About window through a testee window that owns it: its fixed size, the credits it
 * loads on showing, the ways it closes and its place over the testee window. Before each test
 * init() builds the pair and links them by aboutRequested; cleanup() destroys both. Where the
 * window is opened modally, an answer is queued in ModalAnswers beforehand, because it runs from
 * the event loop while the window is up. The answer notes what it sees in an AboutWhileOpen, and
 * the test compares that once the window has closed.
 */
#include "ModalAnswers.h"

#include "ui/AboutUnit.h"
#include "ui/FIOUnit.h"
#include "ui/ModalWindow.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace {

QString credits()
{
    QFile file(QStringLiteral(":/credits.txt"));
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QString();
}

// What the About window was like while it was open.
struct AboutWhileOpen {
    bool modal = false;
    bool aboveTestee = false;
    QWidget* focusOnOpening = nullptr;
};

} // namespace

class AboutUnitTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void titleAndSize();
    void creditsAfterShowing();
    void closes_data();
    void closes();
    void modalOverTestee();

private:
    std::unique_ptr<TfrmFIO> m_testee;
    // This pointer and the two below die with m_testee; init() sets them anew for each test.
    TfrmAbout* m_about = nullptr; // owned by the testee window
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_ok = nullptr;
};

void AboutUnitTest::init()
{
    m_testee = std::make_unique<TfrmFIO>([] {});
    m_about = new TfrmAbout(m_testee.get());
    m_memo = m_about->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    m_ok = m_about->findChild<QPushButton*>(QStringLiteral("btnOK"));
    QVERIFY(m_memo && m_ok);
    // As the program opens it.
    connect(m_testee.get(), &TfrmFIO::aboutRequested, m_about, [this] { openModal(m_about); });
    m_testee->show();
    QVERIFY(QTest::qWaitForWindowActive(m_testee.get()));
}

void AboutUnitTest::cleanup()
{
    m_testee.reset();
}

void AboutUnitTest::titleAndSize()
{
    QCOMPARE(m_about->windowTitle(), QStringLiteral("О проекте"));
    QCOMPARE(m_about->size(), QSize(552, 385));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(m_about->minimumSize(), QSize(552, 385));
    QCOMPARE(m_about->maximumSize(), QSize(552, 385));
}

void AboutUnitTest::creditsAfterShowing()
{
    const QString expected = credits();
    // credits() gives an empty string when the resource cannot be opened, and an empty memo would
    // match that.
    QVERIFY(!expected.isEmpty());
    m_about->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_about));
    QCOMPARE(m_memo->toPlainText(), expected);
    QVERIFY(m_memo->isReadOnly());

    // Opened again, the credits are there once.
    m_about->hide();
    m_about->show();
    QCOMPARE(m_memo->toPlainText(), expected);
}

void AboutUnitTest::closes_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("how");

    QTest::newRow("Esc, focus on OK") << "btnOK" << "Esc";
    QTest::newRow("Esc, focus in the credits") << "Memo1" << "Esc";
    QTest::newRow("OK clicked") << "btnOK" << "click";
    QTest::newRow("Enter on OK") << "btnOK" << "Return";
    QTest::newRow("Enter in the credits") << "Memo1" << "Return";
}

void AboutUnitTest::closes()
{
    QFETCH(QString, focus);
    QFETCH(QString, how);

    AboutWhileOpen seen;
    ModalAnswers modals;
    modals.then([&](QWidget* dialog) {
        seen.focusOnOpening = QApplication::focusWidget();
        auto* target = dialog->findChild<QWidget*>(focus);
        // Returning early leaves the window open. ModalAnswers then rejects it and records it as
        // unexpected, so exec() still returns and the test fails instead of hanging.
        if (!target)
            return;
        target->setFocus();
        if (QApplication::focusWidget() != target)
            return;
        if (how == u"click")
            QTest::mouseClick(target, Qt::LeftButton);
        else
            QTest::keyClick(target, how == u"Esc" ? Qt::Key_Escape : Qt::Key_Return);
    });
    // Blocks until the window closes. The answer runs inside this call's own event loop, so it has
    // to be queued before.
    m_about->exec();

    QVERIFY(modals.allAnswered());
    QCOMPARE(modals.unexpected(), QStringList());
    QCOMPARE(seen.focusOnOpening, m_ok);
    QVERIFY(!m_about->isVisible());
    QVERIFY(m_testee->isVisible());
}

void AboutUnitTest::modalOverTestee()
{
    AboutWhileOpen seen;
    ModalAnswers modals;
    modals.then([&](QWidget* dialog) {
        seen.modal = dialog == m_about && m_about->isModal();
        seen.aboveTestee = m_about->windowHandle() &&
                           m_about->windowHandle()->transientParent() == m_testee->windowHandle();
        seen.focusOnOpening = QApplication::focusWidget();
        // The button has no use for Esc, so the key passes up to the dialog, which closes on it.
        QTest::keyClick(m_ok, Qt::Key_Escape);
    });
    QTest::mouseClick(m_testee->findChild<QToolButton*>(QStringLiteral("spdbtnAbout")),
                      Qt::LeftButton);

    // The click returns at once, with the window it opened still open.
    QVERIFY(m_about->isVisible());
    // Waits for the window to be gone as well as for the answer to be given; `seen` is not filled
    // until then.
    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QVERIFY(seen.modal);
    QVERIFY(seen.aboveTestee);
    QCOMPARE(seen.focusOnOpening, m_ok);
    QVERIFY(!m_about->isVisible());
    QVERIFY(!m_memo->toPlainText().isEmpty());
}

QTEST_MAIN(AboutUnitTest)
#include "tst_aboutunit.moc"
