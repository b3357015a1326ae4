/*
 * Makes a random digit code and reduces a typed one to its bare digits, so that grouping and
 * separators do not affect the key derived from it.
 */
#include "vault/RecoveryCode.h"

#include "vault/Sodium.h"

#include <sodium.h>

namespace RecoveryCode {

QString generate()
{
    if (!Sodium::ready())
        return {};
    QString code;
    for (int i = 0; i < digits; ++i) {
        // A dash goes before digits 5, 10 and so on to 35, giving 47 characters.
        if (i > 0 && i % groupSize == 0)
            code += u'-';
        code += QChar(u'0' + int(randombytes_uniform(10)));
    }
    return code;
}

QString normalized(const QString& typed)
{
    QString result;
    for (const QChar c : typed) {
        // Compared with ASCII digits because isDigit() also accepts other scripts' digits, which
        // toLatin1() would lose.
        if (c >= u'0' && c <= u'9')
            result += c;
        else if (!(c.isSpace() || c == u'-' || c == u'‐' || c == u'–' || c == u'—' || c == u'.'))
            return {};
    }
    return result.size() == digits ? result : QString();
}

SecureBytes secretOf(const QString& typed)
{
    const QString code = normalized(typed);
    if (code.isEmpty())
        return {};
    return SecureBytes::copyOf(code.toLatin1());
}

} // namespace RecoveryCode
