/*
 * Turns an answer and a time into display text: 2449 ms becomes "2,4", whatever the system's
 * locale.
 */
#include "ui/journal/AnswerTimes.h"

#include "logic/AnswerKey.h"

#include <QLocale>

QString answerText(bool yes)
{
    return (yes ? AnswerKey::Yes : AnswerKey::No).toString();
}

QString seconds(qint32 ms)
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(ms / 1000.0, 'f', 1);
}
