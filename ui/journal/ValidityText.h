#pragma once

#include <QString>

struct ValidityMarks;

// What a result's validity marks say, in the sentences the list's tooltip, the detail and the
// printed page share.
namespace ValidityText {

// "Отметки достоверности: 17 ответов «Да» подряд; искренность 7 из 9", or
// "Отметок достоверности нет".
QString marks(const ValidityMarks& validity);
// Every figure, whether or not it meets its rule: "Быстрее 1 с: 2 ответа из 57 …, медиана 2,9 с;
// самая длинная серия: 4 ответа «Нет» подряд; 30 ответов «Да» из 57 (53 %); искренность 3 из 9".
QString figures(const ValidityMarks& validity);
// "Для сведения: пауза 3 мин на вопросе 31; …"; empty without pauses.
QString pauses(const ValidityMarks& validity);

} // namespace ValidityText
