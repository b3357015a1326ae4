/*
 * Tests characters for the name one by one; filter() applies the same test to whole texts.
 */
#include "logic/NameFilter.h"

bool NameFilter::isAccepted(QChar c)
{
    const char16_t u = c.unicode();
    // А to я is one unbroken run in Unicode; Ё and ё lie outside it.
    return u == u'\b' || u == u'\r' || u == u' ' || (u >= u'А' && u <= u'я');
}

NameFilter::Filtered NameFilter::filter(QStringView text)
{
    Filtered result{QString(), false};
    result.text.reserve(text.size());
    for (const QChar c : text) {
        // Backspace and Enter are keys, not characters of a name.
        if (isAccepted(c) && c != u'\b' && c != u'\r')
            result.text.append(c);
        else
            result.refusedAny = true;
    }
    return result;
}
