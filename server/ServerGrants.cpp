/*
 * Builds the GRANT statements for the two server roles as separate strings, each ending in a
 * semicolon, for a caller to run or print; nothing is executed here.
 */
#include "server/ServerGrants.h"

QStringList ServerGrants::lab(const QString& role)
{
    // `role` goes into the text as it stands, so it must already be a valid SQL identifier.
    return {
        QStringLiteral("GRANT INSERT ON velmora_result TO %1;").arg(role),
        QStringLiteral("GRANT SELECT (uuid) ON velmora_result TO %1;").arg(role),
        QStringLiteral("GRANT USAGE ON SEQUENCE velmora_revision TO %1;").arg(role),
        QStringLiteral("GRANT SELECT ON velmora_schema, velmora_key, velmora_erased TO %1;")
            .arg(role),
    };
}

QStringList ServerGrants::psychologist(const QString& role)
{
    // UPDATE on velmora_result covers just the three columns a change of group writes; a statement
    // setting another column there would be refused with 42501.
    return {
        QStringLiteral("GRANT SELECT, INSERT, DELETE ON velmora_result TO %1;").arg(role),
        QStringLiteral("GRANT UPDATE (content, group_changed_at, group_signature) ON "
                       "velmora_result TO %1;")
            .arg(role),
        QStringLiteral("GRANT USAGE ON SEQUENCE velmora_revision TO %1;").arg(role),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE (signature) ON velmora_erased TO %1;")
            .arg(role),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE ON velmora_key, velmora_key_wrapped TO %1;")
            .arg(role),
        QStringLiteral("GRANT SELECT ON velmora_schema TO %1;").arg(role),
    };
}
