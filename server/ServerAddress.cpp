/*
 * Turns the text given for the journal server into a list of libpq options and hands that list to
 * a Qt connection. parse() takes a bare word as a service name and gives other text to libpq's own
 * parser, then runs both forms through the same checks. The list is stored once the checks have
 * passed, so a refused address stays empty and therefore invalid. applyTo() later splits the list
 * between the Qt driver's own fields and its connect options.
 */
#include "server/ServerAddress.h"

#include "server/LibPq.h"

#include <QSqlDatabase>
#include <QStringList>

#include <memory>

namespace {

// Qt's driver sets these from their own fields and quotes them itself; everything else goes into
// its connect options, where it turns every ";" into a space.
constexpr const char* ownFields[] = {"host", "dbname", "user"};

bool isOwnField(const QByteArray& keyword)
{
    for (const char* field : ownFields) {
        if (keyword == field)
            return true;
    }
    return false;
}

bool isUri(const QString& text)
{
    return text.startsWith(u"postgresql://") || text.startsWith(u"postgres://");
}

// libpq's quoting inside a connection string: backslash and quote escaped, the whole quoted.
QString quoted(const QByteArray& value)
{
    QString text = QString::fromUtf8(value);
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would be doubled too and the quote would end the value. So a'b\c becomes
    // 'a\'b\\c'.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

QString passwordRefused()
{
    return QStringLiteral("в адресе сервера журнала указан пароль. Velmora не хранит паролей: "
                          "запишите пароль в файл ~/.pgpass (или в файл служб pg_service.conf) "
                          "и уберите его из адреса");
}

} // namespace

ServerAddress ServerAddress::parse(const QString& input, QString* error)
{
    ServerAddress address;
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        *error = QStringLiteral("адрес сервера журнала пуст");
        return address;
    }

    QList<Option> options;
    if (!text.contains(u'=') && !isUri(text)) {
        options.append({QByteArrayLiteral("service"), text.toUtf8()});
    } else {
        const LibPq* pq = LibPq::get(error);
        if (!pq)
            return address;
        char* message = nullptr;
        // Frees libpq's array on every return below; the loop copies keywords and values into byte
        // arrays first.
        const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
            pq->conninfoParse(text.toUtf8().constData(), &message), pq->conninfoFree);
        if (!parsed) {
            const QString why = QString::fromUtf8(message ? message : "").trimmed();
            pq->freemem(message);
            // libpq quotes pieces of what it could not read; those may hold a password.
            const bool mayShowSecret =
                text.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
                (isUri(text) && text.contains(u'@'));
            *error = QStringLiteral("адрес сервера журнала не разобран");
            if (!mayShowSecret && !why.isEmpty())
                *error += QStringLiteral(": ") + why;
            return address;
        }
        // The array ends with an entry whose keyword is null. Options the text did not give have a
        // null value and are skipped.
        for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
            if (option->val)
                options.append({QByteArray(option->keyword), QByteArray(option->val)});
        }
    }

    bool hasTimeout = false;
    for (const auto& [keyword, value] : options) {
        if (keyword == "password") {
            *error = passwordRefused();
            return address;
        }
        // The driver's own fields may hold ";" because they never pass through the connect
        // options.
        if (!isOwnField(keyword) && value.contains(';')) {
            *error = QStringLiteral("значение параметра %1 в адресе сервера журнала содержит "
                                    "«;», а драйвер Qt такого значения не передаёт")
                         .arg(QString::fromUtf8(keyword));
            return address;
        }
        // An explicit connect_timeout counts whatever its value, so connect_timeout=0 is kept and
        // the probe then waits without a deadline.
        hasTimeout = hasTimeout || keyword == "connect_timeout";
    }
    if (!hasTimeout)
        options.append(
            {QByteArrayLiteral("connect_timeout"), QByteArray::number(DefaultConnectTimeoutS)});
    address.m_options = options;
    error->clear();
    return address;
}

// The first match wins; an option that was not given reads as empty.
QByteArray ServerAddress::value(const QByteArray& keyword) const
{
    for (const auto& [key, value] : m_options) {
        if (key == keyword)
            return value;
    }
    return {};
}

QString ServerAddress::description() const
{
    QStringList parts;
    // A fixed list, so an option outside it, sslmode for one, never reaches a message. The order
    // here is the order shown, as in "host=srv port=5433 dbname=journal".
    for (const char* keyword : {"service", "host", "hostaddr", "port", "dbname", "user"}) {
        const QByteArray text = value(keyword);
        if (!text.isEmpty())
            parts << QStringLiteral("%1=%2").arg(QLatin1String(keyword), QString::fromUtf8(text));
    }
    return parts.join(u' ');
}

// Must run before the database is opened, since the driver reads these settings then. The port
// travels in the connect options, as port='5433', and not through setPort().
void ServerAddress::applyTo(QSqlDatabase& database) const
{
    QStringList connectOptions;
    for (const auto& [keyword, value] : m_options) {
        if (keyword == "host")
            database.setHostName(QString::fromUtf8(value));
        else if (keyword == "dbname")
            database.setDatabaseName(QString::fromUtf8(value));
        else if (keyword == "user")
            database.setUserName(QString::fromUtf8(value));
        else
            connectOptions << QString::fromUtf8(keyword) + u'=' + quoted(value);
    }
    database.setConnectOptions(connectOptions.join(u';'));
}
