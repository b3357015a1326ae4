/*
 * Filters the text at each validation and accepts what remains, reporting a refusal only through
 * the callback.
 */
#include "ui/NameValidator.h"

#include "logic/NameFilter.h"

#include <utility>

NameValidator::NameValidator(std::function<void()> onRefused, QObject* parent)
    : QValidator(parent)
    , m_onRefused(std::move(onRefused))
{
}

QValidator::State NameValidator::validate(QString& input, int& pos) const
{
    const NameFilter::Filtered filtered = NameFilter::filter(input);
    if (filtered.refusedAny) {
        // The cursor moves back by the characters dropped before it: two refused left of position
        // 5 give 3.
        pos -= int(input.left(pos).size() - NameFilter::filter(input.left(pos)).text.size());
        input = filtered.text;
        m_onRefused();
    }
    return Acceptable;
}
