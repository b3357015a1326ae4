#pragma once

#include <QDateEdit>

#include <array>

// A date field, dd.MM.yyyy, that takes a date typed into it as typed.
//
// QDateEdit reads each section as it is typed against the others as they stand: a day typed
// before its month is measured against the month shown ("31" in February becomes "03"), a digit
// typed at the start of a full section, where a click put the cursor, is dropped, and a "." typed
// after a section it completed by itself skips the next one. Here the digits typed go into the
// sections in order from the one the cursor is in, whatever they held, a "." ends a section, and
// the date is read whole once the year is typed, or when the field is left, Enter is pressed or
// another key is used: a valid date is taken (a day not typed is kept within the month typed);
// any other is refused with a beep, and the field shows its date again. Until then the list is
// not filtered on half a date.
class TypedDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TypedDateEdit(const QDate& date, QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Part { Day, Month, Year, PartCount };

    bool typeDigit(QChar digit);
    void typeSeparator();
    void eraseLast();
    // Ends what is being typed: the date typed is taken, or refused with a beep.
    void finishTyping();
    void cancelTyping();
    void showTyped();
    int partAtCursor() const;

    bool m_typing = false;
    QDate m_before; // the date shown when the typing began
    std::array<QString, PartCount> m_typed;
    int m_firstPart = Day;
    int m_part = Day;
    bool m_partEndedByItself = false; // the next "." is the one already taken
};
