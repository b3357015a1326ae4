#include "vault/PasswordStrength.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <sodium.h>
#include <zxcvbn.h>

#include <algorithm>
#include <cmath>

namespace PasswordStrength {

namespace {

// Cyrillic letters as the Latin letters a Russian speaker types for them on a Latin keyboard.
QString transliterated(const QString& lower)
{
    static const QHash<QChar, QString> latin = [] {
        const char16_t* cyrillic = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
        const char* const letters[] = {"a", "b", "v", "g", "d",  "e",  "e",  "zh", "z",
                                       "i", "y", "k", "l", "m",  "n",  "o",  "p",  "r",
                                       "s", "t", "u", "f", "h",  "ts", "ch", "sh", "sch",
                                       "",  "y", "",  "e", "yu", "ya"};
        QHash<QChar, QString> table;
        for (int i = 0; cyrillic[i]; ++i)
            table.insert(QChar(cyrillic[i]), QString::fromLatin1(letters[i]));
        return table;
    }();
    QString out;
    for (const QChar c : lower)
        out += latin.value(c, QString(c));
    return out;
}

// Cyrillic letters as the Latin keys that carry them on the ЙЦУКЕН layout: "пароль" is "gfhjkm".
QString onLatinKeys(const QString& lower)
{
    static const QString russian = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё");
    static const QString keys = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`");
    QString out = lower;
    for (QChar& c : out) {
        if (const qsizetype at = russian.indexOf(c); at >= 0)
            c = keys.at(at);
    }
    return out;
}

// What anyone at this computer tries first: the program, the school, the psychologist's work,
// and the commonest Russian passwords (in each of the forms above, as zxcvbn compares bytes).
QList<QByteArray> firstGuesses()
{
    const QStringList words = {
        QStringLiteral("velmora"),    QStringLiteral("велмора"), QStringLiteral("айзенк"),
        QStringLiteral("eysenck"),    QStringLiteral("журнал"),  QStringLiteral("психолог"),
        QStringLiteral("психология"), QStringLiteral("школа"),   QStringLiteral("класс"),
        QStringLiteral("ученик"),     QStringLiteral("учитель"), QStringLiteral("кабинет"),
        QStringLiteral("тест"),       QStringLiteral("пароль"),  QStringLiteral("привет"),
        QStringLiteral("любовь"),     QStringLiteral("солнце"),  QStringLiteral("солнышко"),
        QStringLiteral("наташа"),     QStringLiteral("марина"),  QStringLiteral("светлана"),
        QStringLiteral("елена"),      QStringLiteral("ольга"),   QStringLiteral("татьяна"),
        QStringLiteral("ирина"),      QStringLiteral("анна"),    QStringLiteral("мария"),
        QStringLiteral("москва"),     QStringLiteral("россия"),  QStringLiteral("компьютер"),
        QStringLiteral("секрет"),     QStringLiteral("admin"),   QStringLiteral("qwerty"),
    };
    QList<QByteArray> out;
    for (const QString& word : words) {
        for (const QString& form : {word, transliterated(word), onLatinKeys(word)}) {
            const QByteArray utf8 = form.toUtf8();
            if (!out.contains(utf8))
                out.append(utf8);
        }
    }
    return out;
}

// The password's bytes are wiped once estimated, as every copy of a password is.
double estimateLog10(const QString& form)
{
    QByteArray utf8 = form.toUtf8();
    static const QList<QByteArray> guesses = firstGuesses();
    // zxcvbn takes the list as mutable pointers, and only reads it.
    static std::vector<const char*> dictionary = [] {
        std::vector<const char*> words;
        for (const QByteArray& word : guesses)
            words.push_back(word.constData());
        words.push_back(nullptr);
        return words;
    }();
    // zxcvbn answers in bits: log2 of the guesses.
    const double bits = ZxcvbnMatch(utf8.constData(), dictionary.data(), nullptr);
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return bits * std::log10(2.0);
}

} // namespace

double guessesLog10(const QString& password)
{
    const QString lower = password.toLower();
    double lowest = estimateLog10(password);
    for (const QString& form : {lower, transliterated(lower), onLatinKeys(lower)})
        lowest = std::min(lowest, estimateLog10(form));
    return lowest;
}

} // namespace PasswordStrength
