#include "ui/journal/TypedDateEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr std::array<int, 3> partDigits{2, 2, 4};

// The separators a person types between the parts of a date.
bool isSeparator(QChar c)
{
    return QStringView(u"., /-").contains(c);
}

// The first digit of a day above 3, or of a month above 1, is the whole part.
bool endsPartByItself(int part, const QString& typed)
{
    if (typed.size() == partDigits[part])
        return true;
    return typed.size() == 1 && ((part == 0 && typed[0] > u'3') || (part == 1 && typed[0] > u'1'));
}

} // namespace

TypedDateEdit::TypedDateEdit(const QDate& date, QWidget* parent)
    : QDateEdit(date, parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The filter follows the date once it is whole, not each digit on the way.
    setKeyboardTracking(false);
    lineEdit()->installEventFilter(this);
}

QValidator::State TypedDateEdit::validate(QString& input, int& pos) const
{
    // What is being typed is a date in the making: QDateEdit would read its parts one by one.
    if (m_typing)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void TypedDateEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString text = event->text();
    if (modifiers == Qt::NoModifier && text.size() == 1) {
        const QChar c = text[0];
        if (c >= u'0' && c <= u'9') {
            if (typeDigit(c))
                finishTyping();
            return;
        }
        if (m_typing && isSeparator(c)) {
            typeSeparator();
            return;
        }
    }
    if (m_typing) {
        switch (event->key()) {
        case Qt::Key_Backspace:
            eraseLast();
            return;
        case Qt::Key_Escape:
            cancelTyping();
            return;
        default:
            finishTyping();
        }
    }
    QDateEdit::keyPressEvent(event);
}

void TypedDateEdit::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Coming back with Shift+Tab, a date is typed from its day all the same.
    if (event->reason() == Qt::BacktabFocusReason)
        setSelectedSection(DaySection);
}

void TypedDateEdit::focusOutEvent(QFocusEvent* event)
{
    finishTyping();
    QDateEdit::focusOutEvent(event);
}

void TypedDateEdit::wheelEvent(QWheelEvent* event)
{
    finishTyping();
    QDateEdit::wheelEvent(event);
}

bool TypedDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // A click in the text goes to the line edit, not to this field.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
        finishTyping();
    return QDateEdit::eventFilter(watched, event);
}

int TypedDateEdit::partAtCursor() const
{
    switch (currentSection()) {
    case MonthSection:
        return Month;
    case YearSection:
        return Year;
    default:
        return Day;
    }
}

// Returns whether the date is now typed whole.
bool TypedDateEdit::typeDigit(QChar digit)
{
    if (!m_typing) {
        m_typing = true;
        m_before = date();
        m_typed = {};
        m_firstPart = m_part = partAtCursor();
    }
    m_typed[m_part] += digit;
    m_partEndedByItself = endsPartByItself(m_part, m_typed[m_part]);
    if (m_partEndedByItself)
        ++m_part;
    if (m_part == PartCount)
        return true;
    showTyped();
    return false;
}

void TypedDateEdit::typeSeparator()
{
    if (m_partEndedByItself) {
        m_partEndedByItself = false;
        return;
    }
    if (m_typed[m_part].isEmpty())
        return;
    if (++m_part == PartCount)
        return finishTyping();
    showTyped();
}

void TypedDateEdit::eraseLast()
{
    m_partEndedByItself = false;
    if (m_typed[m_part].isEmpty() && m_part > m_firstPart)
        --m_part;
    m_typed[m_part].chop(1);
    if (m_part == m_firstPart && m_typed[m_part].isEmpty())
        return cancelTyping();
    showTyped();
}

void TypedDateEdit::showTyped()
{
    const QString shownBefore = m_before.toString(displayFormat());
    const std::array<QString, PartCount> before{shownBefore.mid(0, 2), shownBefore.mid(3, 2),
                                                shownBefore.mid(6)};
    QString text;
    int cursor = 0;
    for (int part = Day; part < PartCount; ++part) {
        if (part > Day)
            text += u'.';
        const bool typed = part >= m_firstPart && part <= m_part && !m_typed[part].isEmpty();
        if (part == m_part)
            cursor = int(text.size()) + (typed ? int(m_typed[part].size()) : 0);
        text += typed ? m_typed[part] : before[part];
    }
    // Shown as typed; QDateEdit is not asked to read it until it is whole.
    QLineEdit* edit = lineEdit();
    const QSignalBlocker quiet(edit);
    edit->setText(text);
    if (m_typed[m_part].isEmpty() && m_part < PartCount)
        edit->setSelection(cursor, int(before[m_part].size()));
    else
        edit->setCursorPosition(cursor);
}

void TypedDateEdit::finishTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    const auto typedOr = [this](int part, int shown) {
        return m_typed[part].isEmpty() ? shown : m_typed[part].toInt();
    };
    const int year = typedOr(Year, m_before.year());
    const int month = typedOr(Month, m_before.month());
    const bool yearWhole = m_typed[Year].isEmpty() || m_typed[Year].size() == partDigits[Year];
    // A day that was not typed stays within the month typed: 31 becomes 30 in April.
    int day = typedOr(Day, m_before.day());
    if (m_typed[Day].isEmpty() && month >= 1 && month <= 12)
        day = std::min(day, QDate(year, month, 1).daysInMonth());
    const QDate typed(year, month, day);
    if (yearWhole && typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
        setDate(typed);
    } else {
        QApplication::beep();
        setDate(m_before);
    }
    // setDate() leaves the text alone where the date is the same as before.
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(date().toString(displayFormat()));
    setSelectedSection(YearSection);
}

void TypedDateEdit::cancelTyping()
{
    m_typing = false;
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(date().toString(displayFormat()));
    setSelectedSection(sectionAt(m_firstPart));
}
