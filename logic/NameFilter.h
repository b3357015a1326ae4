#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Which characters may go into the testee's name. The name is written into the report file in
// Windows-1251, so only what that code page holds is let in: the 64 letters А-я (codes 192-255),
// space, and the backspace and Enter keys. Ё and ё are refused.
namespace NameFilter {

inline constexpr QStringView RefusalMessage = u"Только русские буквы";

bool isAccepted(QChar c);

struct Filtered {
    QString text;    // the accepted characters, in order
    bool refusedAny; // whether anything was dropped
};

// Drops every character that typing could not have put into the name (used for pasted text).
Filtered filter(QStringView text);

} // namespace NameFilter
