/*
 * Sets up the journal on a PostgreSQL server: it reads the address, connects, has
 * ServerSchema::initialize() create or upgrade the layout, and words a report. The version found
 * before and the program's current one decide what the report says. A run that succeeds fills in
 * the report, and one that fails fills in the error.
 */
#include "app/InitServerCommand.h"

#include "app/CommandLine.h"
#include "server/ServerAddress.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"

#include <QSqlDatabase>

int runInitServerCommand(const QString& text, QString* report, QString* error)
{
    QString why;
    const ServerAddress address = ServerAddress::parse(text, &why);
    // A bad address is a mistake in the command line, so it ends with Usage, while a failed
    // connection or setup ends with Failed.
    if (!address.isValid()) {
        *error = QStringLiteral("--init-server: %1.").arg(why);
        return ExitCode::Usage;
    }
    ServerConnection::Opened server = ServerConnection::open(address);
    if (!server.connection) {
        *error = QStringLiteral("Сервер журнала (%1): %2.")
                     .arg(address.description(), server.error.reason());
        return ExitCode::Failed;
    }
    QSqlDatabase database = server.connection->database();
    // Receives the version found before the setup. The report below reads 0 as a journal that did
    // not exist yet.
    int from = 0;
    if (const ServerError failed = ServerSchema::initialize(database, &from); !failed.ok()) {
        *error = QStringLiteral("Журнал на сервере (%1) не создан и не изменён: %2.")
                     .arg(address.description(), failed.reason());
        return ExitCode::Failed;
    }
    const int current = ServerSchema::currentVersion();
    if (from == current)
        *report = QStringLiteral("Журнал на сервере (%1) уже версии %2: ничего не изменено.")
                      .arg(address.description())
                      .arg(current);
    else if (from == 0)
        *report = QStringLiteral("Журнал на сервере (%1) создан, версия %2.")
                      .arg(address.description())
                      .arg(current);
    else
        *report = QStringLiteral("Журнал на сервере (%1) обновлён с версии %2 до версии %3.")
                      .arg(address.description())
                      .arg(from)
                      .arg(current);
    // The layout that brought groups added the columns a change of group writes; no grant made
    // before it covers them, so the role that changes groups cannot until it is given this one.
    constexpr int groupsVersion = 2;
    // True only when this run crossed version 2. From 0 or 1 to a current version of 2 the hint is
    // added, so a new journal gets it too; from 2 it is not.
    if (from < groupsVersion && current >= groupsVersion)
        *report += QStringLiteral("\nРоли, которая меняет группы результатов (в README — "
                                  "velmora_psychologist), нужно право на их столбцы:\n"
                                  "  GRANT UPDATE (group_name, group_changed_at) ON velmora_result "
                                  "TO velmora_psychologist;");
    return ExitCode::Done;
}
