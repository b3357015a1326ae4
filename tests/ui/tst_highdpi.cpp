/*
 * Measures whether the captions, fields and windows of the program fit the room they are given, at
 * whatever scale factor the process runs with. The free functions each take one kind of widget,
 * work out the room its style leaves for text, and return an empty string or one line naming the
 * problem; textsCutOff and outsideTheScreen gather those lines for a whole window. Each test shows
 * a window, collects the problems and fails with all of them joined, so one run names each misfit
 * in that window. Two tests support the rest: one proves the scale factor took effect, the other
 * that the checks do report text that is too long.
 */
#include "JournalParts.h"
#include "OffscreenScreen.h"
#include "ProgramWindows.h"

#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "ui/AboutUnit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/TestUnit.h"
#include "ui/journal/JournalListModel.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>
#include <memory>

// Run by CTest at QT_SCALE_FACTOR=1, 1.25 and 2. The windows keep their sizes in logical pixels at
// every scale, while the font engine may hint, and so measure, text differently at each: a caption
// that just fits at one scale may be cut off at another. A screen of the same pixels has fewer
// logical pixels the larger the scale: 1366 by 768 pixels at 125 % are 1093 by 614.

namespace {

qreal expectedScale()
{
    bool ok = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? scale : 1.0;
}

// Size first, then position: QRect(10, 220, 200, 12) becomes "200x12+10+220".
QString placeOf(const QRect& rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(
        rect.y());
}

// Empty when `text`, laid out with `flags`, stays inside `room`; else what went wrong.
QString overflow(const QWidget* widget, const QString& text, const QRect& room, int flags)
{
    // The text is laid out inside `room` with its alignment, so centred text that is too wide
    // sticks out on both sides, and wrapped text that is too long grows past the top or bottom
    // edge.
    const QRect needed = widget->fontMetrics().boundingRect(room, flags, text);
    if (room.contains(needed))
        return QString();
    // The line must begin with the object name and a space, because tooLongTextIsCaught finds its
    // control by that prefix. One arg() call with all four strings fills the places in a single
    // pass, so a "%2" inside a caption is not taken for a place.
    return QStringLiteral("%1 \"%2\" needs %3, has %4")
        .arg(widget->objectName(), text, placeOf(needed), placeOf(room));
}

QString labelOverflow(const QLabel* label)
{
    if (label->text().isEmpty()) // a picture
        return QString();
    // With TextShowMnemonic an ampersand that marks a shortcut letter takes no width.
    int flags = int(label->alignment()) | Qt::TextShowMnemonic;
    // Without this flag a wrapped label would be measured as one long line and reported although
    // it fits.
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    return overflow(label, label->text(), label->contentsRect(), flags);
}

// The room the style leaves a push button's caption inside its frame.
QString pushButtonOverflow(const QPushButton* button)
{
    // QPushButton::initStyleOption is protected, so the option is filled here by hand. What it
    // leaves out, the style cannot take into account.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // A style may keep extra room around a default or auto-default button for its indicator, which
    // leaves less for the caption.
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return overflow(button, button->text(), room, Qt::AlignCenter | Qt::TextShowMnemonic);
}

QString toolButtonOverflow(const QToolButton* button)
{
    // The frame is taken off all four sides: with a frame 2 pixels wide, a 94x25 button leaves
    // 90x21 for its text.
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const QRect room = button->rect().adjusted(frame, frame, -frame, -frame);
    return overflow(button, button->text(), room, Qt::AlignCenter | Qt::TextShowMnemonic);
}

// A group box's title must stay within the box and clear of the controls inside it.
QString groupBoxOverflow(const QGroupBox* box)
{
    if (box->title().isEmpty())
        return QString();
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                     QStyle::SC_GroupBoxLabel, box);
    // Only the title's position comes from the style; its size is measured from the text, so the
    // label rectangle's own size cannot hide a title that is too long. No mnemonic flag is passed,
    // so an ampersand counts with its width.
    const QRect needed(title.topLeft(), box->fontMetrics().size(0, box->title()));
    if (!box->rect().contains(needed))
        return QStringLiteral("%1 title \"%2\" needs %3, has %4")
            .arg(box->objectName(), box->title(), placeOf(needed), placeOf(box->rect()));
    // Direct children alone, since their geometry is in the box's coordinates, as `needed` is; a
    // deeper widget's geometry is relative to its own parent.
    for (const QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isVisibleTo asks whether the child would show if the box did, so a box on a hidden page
        // is still checked, while a child hidden on purpose is passed over.
        if (child->isVisibleTo(box) && child->geometry().intersects(needed))
            return QStringLiteral("%1 title \"%2\" at %3 runs into %4 at %5")
                .arg(box->objectName(), box->title(), placeOf(needed), child->objectName(),
                     placeOf(child->geometry()));
    }
    return QString();
}

// A field's line of text, which scrolls sideways, must have its height inside the frame.
QString lineEditOverflow(const QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                          : 0;
    option.state |= QStyle::State_Sunken;
    // Text margins set on the field narrow the room further, beyond what the style takes.
    const QRect room = field->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                           .marginsRemoved(field->textMargins());
    const int needed = field->fontMetrics().height();
    if (needed <= room.height())
        return QString();
    return QStringLiteral("%1 needs %2 px high for a line, has %3")
        .arg(field->objectName())
        .arg(needed)
        .arg(room.height());
}

// A text box whose whole text should show without scrolling: its last line inside the viewport.
QString textBoxOverflow(const QPlainTextEdit* box)
{
    // A cursor made on the document, so the box's own cursor and scroll position stay as they are.
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    // cursorRect answers in viewport coordinates, which lets it be compared with the viewport's
    // rectangle directly.
    const QRect lastLine = box->cursorRect(end);
    if (box->viewport()->rect().contains(lastLine))
        return QString();
    return QStringLiteral("%1: its last line at %2 falls outside %3")
        .arg(box->objectName(), placeOf(lastLine), placeOf(box->viewport()->rect()));
}

QString menuBarOverflow(const QMenuBar* bar)
{
    for (QAction* action : bar->actions()) {
        const QRect item = bar->actionGeometry(action);
        // QRect::contains is false for a null rectangle, so an action with no place in the bar is
        // reported as well.
        if (!bar->rect().contains(item))
            return QStringLiteral("%1 item \"%2\" needs %3, has %4")
                .arg(bar->objectName(), action->text(), placeOf(item), placeOf(bar->rect()));
    }
    return QString();
}

// findChildren goes through all levels and takes hidden widgets too, so pages not on show are
// measured. Multi-line text boxes are left to textBoxOverflow, since they may scroll. A kind of
// control without a loop here is not measured.
QStringList textsCutOff(QWidget* window)
{
    QStringList cutOff;
    const auto note = [&cutOff](const QString& problem) {
        if (!problem.isEmpty())
            cutOff.append(problem);
    };
    for (const QLabel* label : window->findChildren<QLabel*>())
        note(labelOverflow(label));
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        note(pushButtonOverflow(button));
    for (const QToolButton* button : window->findChildren<QToolButton*>())
        note(toolButtonOverflow(button));
    for (const QGroupBox* box : window->findChildren<QGroupBox*>())
        note(groupBoxOverflow(box));
    for (const QLineEdit* field : window->findChildren<QLineEdit*>())
        note(lineEditOverflow(field));
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        note(menuBarOverflow(bar));
    return cutOff;
}

// Where the window's frame leaves the work area of its screen, and the buttons and boxes to tick
// that the window, or a part of it, cuts off.
QStringList outsideTheScreen(QWidget* window)
{
    QStringList problems;
    // Both rectangles are in screen coordinates; the frame includes the title bar and borders, and
    // the work area leaves out what the desktop reserves, such as a task bar.
    const QRect work = window->screen()->availableGeometry();
    if (!work.contains(window->frameGeometry()))
        problems << QStringLiteral("%1: frame %2 outside the work area %3")
                        .arg(window->objectName(), placeOf(window->frameGeometry()), placeOf(work));
    // Gathered by type rather than as QAbstractButton, which would bring in tool buttons as well.
    QList<QAbstractButton*> buttons;
    for (QPushButton* button : window->findChildren<QPushButton*>())
        buttons << button;
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
        buttons << box;
    for (const QAbstractButton* button : buttons) {
        if (!button->isVisibleTo(window))
            continue;
        // Any ancestor can clip a button, not just the window: one at y 90 and 25 high in a panel
        // 100 high loses its lower part even if the window is far taller. So each parent is tried
        // in turn, from the nearest outwards.
        for (const QWidget* in = button->parentWidget(); in; in = in->parentWidget()) {
            const QRect there(button->mapTo(in, QPoint()), button->size());
            if (!in->rect().contains(there)) {
                problems << QStringLiteral("\"%1\" at %2 is cut off by %3 (%4)")
                                .arg(button->text(), placeOf(there), in->objectName(),
                                     placeOf(in->rect()));
                // One line per button, naming the innermost widget that cuts it.
                break;
            }
            // A dialog may itself have a parent window, and its buttons need not lie inside that
            // one, so the walk ends here.
            if (in == window)
                break;
        }
    }
    return problems;
}

} // namespace

// Qt Test runs the private slots as tests; a slot named with "_data" supplies the rows for the
// test of the same name.
class HighDpiTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so no row sees windows another has changed.
    void init();
    void cleanup();

    void runsAtTheScaleAsked();
    void tooLongTextIsCaught_data();
    void tooLongTextIsCaught();
    void windowTextsFit_data();
    void windowTextsFit();
    void textBoxesShowTheirWholeText_data();
    void textBoxesShowTheirWholeText();
    void itemFitsTheQuestionArea_data();
    void itemFitsTheQuestionArea();
    void journalWindowsFitTheScreen_data();
    void journalWindowsFitTheScreen();

private:

    // Made in init and destroyed in cleanup; valid only while a test or row runs.
    std::unique_ptr<ProgramWindows> m_program;
};

void HighDpiTest::init()
{
    m_program = std::make_unique<ProgramWindows>();
    // A long name, entered before a test shows a window, so whatever displays it is measured with
    // a demanding text.
    m_program->testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"))
        ->setText(QStringLiteral("Константинопольский-Щедрин Александр Владиславович"));
}

void HighDpiTest::cleanup()
{
    // Without this, the next init would build its new windows while the old ones still lived, as
    // make_unique finishes before the assignment deletes the old object.
    m_program.reset();
}

// If the scale factor were not applied, the other tests would repeat the run at scale 1 and still
// pass; this one fails instead.
void HighDpiTest::runsAtTheScaleAsked()
{
    QWidget* window = m_program->show(Window::Testee);
    QVERIFY(window);
    QCOMPARE(window->devicePixelRatioF(), expectedScale());
}

void HighDpiTest::tooLongTextIsCaught_data()
{
    // The value is the object name the test gives the control, and so the first word of its
    // problem line.
    QTest::addColumn<QString>("control");

    QTest::newRow("push button") << "button";
    QTest::newRow("tool button") << "tool";
    QTest::newRow("word-wrapped label") << "label";
    QTest::newRow("group box title") << "box";
    QTest::newRow("line edit too low") << "field";
}

// The checks above must see a caption that does not fit, or every other test here is empty.
void HighDpiTest::tooLongTextIsCaught()
{
    QFETCH(QString, control);

    const QString tooLong = QStringLiteral("Выбери степень своего согласия с утверждением");
    QWidget window;
    window.resize(600, 300);
    auto* button = new QPushButton(tooLong, &window);
    button->setObjectName(QStringLiteral("button"));
    // The caption has 45 characters, so 94 pixels leave about 2 for each.
    button->setGeometry(10, 10, 94, 25);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    // Only the height matters to lineEditOverflow, so the field is empty and just 12 pixels high.
    field->setGeometry(10, 220, 200, 12);
    auto* tool = new QToolButton(&window);
    tool->setObjectName(QStringLiteral("tool"));
    tool->setText(tooLong);
    tool->setGeometry(10, 40, 94, 25);
    // Six copies of 46 characters make 276, wrapped at 361 pixels; the label has the size
    // itemFitsTheQuestionArea expects of the question area.
    auto* label = new QLabel((tooLong + QLatin1Char(' ')).repeated(6), &window);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    label->setGeometry(10, 70, 361, 73);
    auto* box = new QGroupBox(tooLong, &window);
    box->setObjectName(QStringLiteral("box"));
    box->setGeometry(10, 150, 100, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QStringList cutOff = textsCutOff(&window);
    // The trailing space makes the whole name match, not just the start of a longer one. All five
    // controls are faulty in each row, so the row must look for its own.
    const auto mentions = [&control](const QString& problem) {
        return problem.startsWith(control + QLatin1Char(' '));
    };
    QVERIFY2(std::any_of(cutOff.cbegin(), cutOff.cend(), mentions),
             qPrintable(cutOff.join(QLatin1Char('\n'))));
}

void HighDpiTest::windowTextsFit_data()
{
    // The rows must come with a column "window" of type Window, which windowTextsFit fetches.
    addWindowRows();
}

void HighDpiTest::windowTextsFit()
{
    QFETCH(Window, window);

    QWidget* shown = m_program->show(window);
    QVERIFY(shown);
    const QStringList cutOff = textsCutOff(shown);
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(QLatin1Char('\n'))));
}

void HighDpiTest::textBoxesShowTheirWholeText_data()
{
    QTest::addColumn<Window>("window");

    // The instruction has no scroll bars; the report is five short lines.
    QTest::newRow("instruction") << Window::Testee;
    QTest::newRow("report") << Window::Results;
}

void HighDpiTest::textBoxesShowTheirWholeText()
{
    QFETCH(Window, window);

    QWidget* shown = m_program->show(window);
    QVERIFY(shown);
    const auto* box = shown->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(box);
    // An empty box would pass the check below without showing anything.
    QVERIFY(!box->document()->isEmpty());
    const QString problem = textBoxOverflow(box);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void HighDpiTest::itemFitsTheQuestionArea_data()
{
    QTest::addColumn<int>("item");

    // Items are numbered from 1, so the last is count() itself.
    for (int k = 1; k <= ItemList::builtIn().count(); ++k)
        QTest::addRow("item %d", k) << k;
}

void HighDpiTest::itemFitsTheQuestionArea()
{
    QFETCH(int, item);

    const auto* area = m_program->questions.findChild<QLabel*>(QStringLiteral("lblVopros"));
    QVERIFY(area);
    QVERIFY(area->wordWrap());
    // Pins the room the texts are measured against, so a changed form fails here rather than
    // quietly changing what the test means.
    QCOMPARE(area->contentsRect().size(), QSize(361, 73));
    // The text is measured without being put into the label, so no test has to be taken to reach
    // an item. Unlike labelOverflow, no mnemonic flag is passed.
    const QString text = m_program->items.item(item);
    const QString problem =
        overflow(area, text, area->contentsRect(), int(area->alignment()) | Qt::TextWordWrap);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void HighDpiTest::journalWindowsFitTheScreen_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<JournalPart>("part");

    const QList<std::pair<const char*, JournalPart>> parts{
        {"journal window", JournalPart::List},
        {"journal window left on a larger screen", JournalPart::ListLeftOnALargerScreen},
        {"locked journal window", JournalPart::Locked},
        {"group page of the list", JournalPart::GroupPageOfTheList},
        {"group page of one group", JournalPart::GroupPageOfAGroup},
        {"current group", JournalPart::CurrentGroup},
        {"group of the selected", JournalPart::GroupOfTheSelected},
        {"protecting", JournalPart::Protect},
        {"recovery code", JournalPart::RecoveryCode},
        {"new password", JournalPart::ChangePassword},
    };
    // The usual school laptop, the smallest screen sold now, and a square office screen.
    for (const QSize pixels : {QSize(1366, 768), QSize(1280, 720), QSize(1280, 1024)}) {
        // Three screens by ten parts give 30 rows, with names such as "1366x768, journal window".
        for (const auto& [name, part] : parts)
            QTest::addRow("%dx%d, %s", pixels.width(), pixels.height(), name) << pixels << part;
    }
}

// Every window of the journal opens with its frame within the work area of the screen, at every
// scale, its buttons whole inside it; and the journal window, at its first width, shows the list's
// group column whole.
void HighDpiTest::journalWindowsFitTheScreen()
{
    QFETCH(QSize, pixels);
    QFETCH(JournalPart, part);

    QByteArray kept;
    if (part == JournalPart::ListLeftOnALargerScreen) {
        // Taken before setScreenPixels, so that the row's own screen is the one in force when the
        // journal opens.
        kept = geometryLeftOnALargerScreen();
        QVERIFY(!kept.isEmpty());
    }
    QVERIFY(setScreenPixels(pixels));
    // Two parts start from a locked journal; the other eight are built with this false.
    const bool locked = part == JournalPart::Locked || part == JournalPart::ChangePassword;
    // Created only after the screen has its size, since the windows are to open on that screen.
    // `kept` is empty except for the row about a larger screen.
    JournalOnScreen journal(locked, kept);
    QWidget* window = openPart(journal, part);
    QVERIFY(window);
    const QStringList problems = outsideTheScreen(window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

    // At scale 2 a screen 1366 pixels wide has 683 logical ones, and the window was just found to
    // fit it, so the column check below does not apply there.
    if (part == JournalPart::List) {
        const auto* table = journal.find<QTableView>(QStringLiteral("journalTable"));
        const QHeaderView* header = table->horizontalHeader();
        // The position is relative to the viewport and turns negative when the column is scrolled
        // off to the left. `right` is one past the last pixel, so a column from 700 with width 120
        // ends at 820 and fits a viewport of 820, not of 819.
        const int left = header->sectionViewportPosition(JournalListModel::Group);
        const int right = left + header->sectionSize(JournalListModel::Group);
        // At the window's own width, and in a window made narrower by the screen down to 1000
        // pixels: the names give way first.
        if (window->width() >= 1000)
            QVERIFY2(left >= 0 && right <= table->viewport()->width(),
                     qPrintable(QStringLiteral("the group column from %1 to %2 of %3")
                                    .arg(left)
                                    .arg(right)
                                    .arg(table->viewport()->width())));
    }
}

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it;
// without that the program does not link.
QTEST_MAIN(HighDpiTest)
#include "tst_highdpi.moc"
