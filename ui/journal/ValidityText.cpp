/*
 * Joins the texts a ValidityMarks gives into Russian sentences, parted by semicolons; the only
 * figure worked out here is the percentage.
 */
#include "ui/journal/ValidityText.h"

#include "logic/ValidityMarks.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace ValidityText {

QString marks(const ValidityMarks& validity)
{
    const QStringList reasons = validity.reasons();
    if (reasons.isEmpty())
        return QStringLiteral("Отметок достоверности нет");
    return QStringLiteral("Отметки достоверности: ") + reasons.join(QStringLiteral("; "));
}

QString figures(const ValidityMarks& validity)
{
    // The share is a fraction: 30 of 57 is about 0.526, so 52.6 rounds to 53.
    const long percent = std::lround(validity.yesShare * 100);
    return QStringList{
        validity.speedText(), QStringLiteral("самая длинная серия: ") + validity.runText(),
        QStringLiteral("%1 (%2 %)").arg(validity.yesText()).arg(percent), validity.lieText()}
        .join(QStringLiteral("; "));
}

QString pauses(const ValidityMarks& validity)
{
    const QStringList texts = validity.pauseTexts();
    // Without pauses the result is empty, not a heading with nothing after it.
    if (texts.isEmpty())
        return {};
    return QStringLiteral("Для сведения: ") + texts.join(QStringLiteral("; "));
}

} // namespace ValidityText
