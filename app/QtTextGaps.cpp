/*
 * Looks a text up in a small fixed table by context and English source together. A text not found
 * gives a null QString, on which Qt asks the translator installed before this one.
 */
#include "app/QtTextGaps.h"

#include <QStringView>

#include <array>
#include <cstring>

namespace {

struct Gap {
    const char* context;
    const char* source;
    QStringView russian;
};

// The names Windows' and the Linux desktops' file managers give in Russian.
constexpr std::array<Gap, 7> gaps{{
    {"QAbstractFileIconProvider", "Folder", u"Папка"},
    {"QAbstractFileIconProvider", "File Folder", u"Папка с файлами"},
    {"QAbstractFileIconProvider", "Drive", u"Диск"},
    {"QAbstractFileIconProvider", "File", u"Файл"},
    {"QAbstractFileIconProvider", "Shortcut", u"Ярлык"},
    {"QAbstractFileIconProvider", "Alias", u"Псевдоним"},
    {"QAbstractFileIconProvider", "Unknown", u"Неизвестный"},
}};

} // namespace

QString QtTextGaps::translate(const char* context, const char* sourceText,
                              const char* /*disambiguation*/, int /*n*/) const
{
    // strcmp() must not be given a null pointer.
    if (!context || !sourceText)
        return QString();
    for (const Gap& gap : gaps) {
        // Whole strings are compared, so "File" does not match "File Folder" and the order of the
        // table does not matter.
        if (std::strcmp(context, gap.context) == 0 && std::strcmp(sourceText, gap.source) == 0)
            return gap.russian.toString();
    }
    return QString();
}
