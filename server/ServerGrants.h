#pragma once

#include <QStringList>

// What each role of the lab needs on the server's journal, and nothing more, as `--init-server`
// names it and the README gives it. The lab's role adds results and reads nothing of what they
// hold: it sees their ids alone (an insert that passes over one the server holds asks for them),
// the layout's version, the public part of the key set it seals to (never the wrapped private
// key), and the results deleted there. The psychologist's role also reads them, deletes them,
// changes their content (their group) and sets the key set, the wrapped private key included.
namespace ServerGrants {

QStringList lab(const QString& role = QStringLiteral("velmora_lab"));
QStringList psychologist(const QString& role = QStringLiteral("velmora_psychologist"));

} // namespace ServerGrants
