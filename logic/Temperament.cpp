#include "logic/Temperament.h"

#include "logic/ResultReport.h"

#include <array>

namespace {

using Temperament::Kind;

// -1 below the middle of the scale, 0 on it, 1 above it.
int side(int score)
{
    // Subtracts two truth values: 15 gives 1 - 0, 12 gives 0 - 0 and 9 gives 0 - 1.
    return (score > Temperament::AxisMiddle) - (score < Temperament::AxisMiddle);
}

// The form that the sentence about a border needs after "На границе"; name() has only the
// nominative.
QString genitive(Kind kind)
{
    switch (kind) {
    case Kind::Sanguine:
        return QStringLiteral("сангвиника");
    case Kind::Choleric:
        return QStringLiteral("холерика");
    case Kind::Phlegmatic:
        return QStringLiteral("флегматика");
    case Kind::Melancholic:
        return QStringLiteral("меланхолика");
    }
    return {};
}

// Each scale in words, by its band (see ResultReport::scaleBand()), so that the words say what
// the band beside the score says: the middle band pronounces neither side.
QString extraversionWords(int score)
{
    static const std::array<QStringView, 7> words{
        u"ярко выраженная интроверсия",  u"интроверсия",
        u"склонность к интроверсии",     u"ни интроверсия, ни экстраверсия не выражены",
        u"склонность к экстраверсии",    u"экстраверсия",
        u"ярко выраженная экстраверсия",
    };
    return words[ResultReport::scaleBand(score)].toString();
}

QString neuroticismWords(int score)
{
    static const std::array<QStringView, 7> words{
        u"ярко выраженная эмоциональная устойчивость",
        u"эмоциональная устойчивость",
        u"склонность к эмоциональной устойчивости",
        u"ни эмоциональная устойчивость, ни неустойчивость не выражены",
        u"склонность к эмоциональной неустойчивости",
        u"эмоциональная неустойчивость",
        u"ярко выраженная эмоциональная неустойчивость",
    };
    return words[ResultReport::scaleBand(score)].toString();
}

// A score off the middle of its scale whose band still pronounces neither side: the point is
// in a quadrant, or on an axis, but near the quadrant or quadrants beside it.
bool nearTheMiddle(int score)
{
    return side(score) != 0 && ResultReport::scaleBand(score) == ResultReport::MiddleBand;
}

QString dative(Kind kind)
{
    switch (kind) {
    case Kind::Sanguine:
        return QStringLiteral("сангвинику");
    case Kind::Choleric:
        return QStringLiteral("холерику");
    case Kind::Phlegmatic:
        return QStringLiteral("флегматику");
    case Kind::Melancholic:
        return QStringLiteral("меланхолику");
    }
    return {};
}

// The quadrant across the axis of a score in the middle band, for a point inside a quadrant.
Kind neighbourAcross(int extraversion, int neuroticism, bool acrossExtraversion)
{
    const int across = side(extraversion) * (acrossExtraversion ? -1 : 1);
    const int up = side(neuroticism) * (acrossExtraversion ? 1 : -1);
    return Temperament::kindsOf(Temperament::AxisMiddle + across, Temperament::AxisMiddle + up)
        .constFirst();
}

// The summaries of the nine places a point can be, in alphabetical order.
const std::array<QStringView, 9> summariesInOrder{
    u"меланхолик",          u"меланхолик / флегматик", u"меланхолик / холерик",
    u"сангвиник",           u"сангвиник / флегматик",  u"сангвиник / холерик",
    u"флегматик",           u"холерик",                u"центр круга",
};

} // namespace

QList<Kind> Temperament::kindsOf(int extraversion, int neuroticism)
{
    // A side of 0 passes the tests for both directions. 5/18 gives -1 and 1, so only melancholic;
    // 12/18 gives 0 and 1, so melancholic and choleric; 12/12 passes all four. The list is never
    // empty and never holds three.
    const int across = side(extraversion);
    const int up = side(neuroticism);
    QList<Kind> kinds;
    // Listed in alphabetical order of their names, so that a pair always reads the same way.
    if (across <= 0 && up >= 0)
        kinds << Kind::Melancholic;
    if (across >= 0 && up <= 0)
        kinds << Kind::Sanguine;
    if (across <= 0 && up <= 0)
        kinds << Kind::Phlegmatic;
    if (across >= 0 && up >= 0)
        kinds << Kind::Choleric;
    return kinds;
}

QString Temperament::name(Kind kind)
{
    switch (kind) {
    case Kind::Sanguine:
        return QStringLiteral("сангвиник");
    case Kind::Choleric:
        return QStringLiteral("холерик");
    case Kind::Phlegmatic:
        return QStringLiteral("флегматик");
    case Kind::Melancholic:
        return QStringLiteral("меланхолик");
    }
    return {};
}

QString Temperament::summary(int extraversion, int neuroticism)
{
    const QList<Kind> kinds = kindsOf(extraversion, neuroticism);
    if (kinds.size() == 4)
        return QStringLiteral("центр круга");
    QStringList names;
    for (const Kind kind : kinds)
        names << name(kind);
    return names.join(QStringLiteral(" / "));
}

// For 12/18 the text is "меланхолик / холерик", found at rank 2. A text that is not in the table
// would rank after all the others.
int Temperament::sortRank(int extraversion, int neuroticism)
{
    const QString text = summary(extraversion, neuroticism);
    for (int rank = 0; rank < int(summariesInOrder.size()); ++rank) {
        if (summariesInOrder[rank] == text)
            return rank;
    }
    return int(summariesInOrder.size());
}

QString Temperament::description(int extraversion, int neuroticism)
{
    const QList<Kind> kinds = kindsOf(extraversion, neuroticism);
    const QString traits =
        extraversionWords(extraversion) + QStringLiteral("; ") + neuroticismWords(neuroticism);
    const bool nearAcross = nearTheMiddle(extraversion);
    const bool nearUp = nearTheMiddle(neuroticism);
    if (kinds.size() == 4)
        return QStringLiteral("Центр круга, поровну от всех четырёх темпераментов: %1.").arg(traits);
    if (kinds.size() == 2) {
        const QString nearCentre =
            nearAcross || nearUp ? QStringLiteral(", близко к центру круга") : QString();
        return QStringLiteral("На границе %1 и %2%3: %4.")
            .arg(genitive(kinds[0]), genitive(kinds[1]), nearCentre, traits);
    }
    QString named = name(kinds.constFirst());
    named[0] = named[0].toUpper();
    if (nearAcross && nearUp)
        named += QStringLiteral(", близкий к центру круга");
    else if (nearAcross || nearUp)
        named += QStringLiteral(", близкий к ") +
                 dative(neighbourAcross(extraversion, neuroticism, nearAcross));
    return QStringLiteral("%1: %2.").arg(named, traits);
}

QPointF Temperament::chartPoint(int extraversion, int neuroticism)
{
    // The conversion to double comes before the division, which in whole numbers would drop the
    // fraction. 6/18 gives (0.25, 0.25): high neuroticism is near the top, where y is small.
    // Scores are not clamped to the square.
    return {double(extraversion) / AxisMaximum, 1.0 - double(neuroticism) / AxisMaximum};
}

QString Temperament::chartDescription(int extraversion, int neuroticism)
{
    const QList<Kind> kinds = kindsOf(extraversion, neuroticism);
    QString place;
    if (kinds.size() == 4)
        place = QStringLiteral("в центре круга");
    else if (kinds.size() == 2)
        place = QStringLiteral("на оси между четвертями «%1» и «%2»")
                    .arg(name(kinds[0]), name(kinds[1]));
    else
        place = QStringLiteral("в четверти «%1»").arg(name(kinds.constFirst()));
    // Near the middle of a scale, as its band says, the point is near what lies beyond it.
    const bool nearAcross = nearTheMiddle(extraversion);
    const bool nearUp = nearTheMiddle(neuroticism);
    if (kinds.size() == 2 ? nearAcross || nearUp : nearAcross && nearUp)
        place += QStringLiteral(", близко к центру круга");
    else if (kinds.size() == 1 && (nearAcross || nearUp))
        place += QStringLiteral(", близко к четверти «%1»")
                     .arg(name(neighbourAcross(extraversion, neuroticism, nearAcross)));
    return QStringLiteral("Круг темпераментов: по горизонтали экстраверсия от 0 до 24, по "
                          "вертикали нейротизм от 0 до 24, центр круга 12/12. Точка "
                          "испытуемого: экстраверсия %1, нейротизм %2, %3.")
        .arg(extraversion)
        .arg(neuroticism)
        .arg(place);
}
