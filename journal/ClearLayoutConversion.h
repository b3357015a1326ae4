#pragma once

#include <QSqlError>

class QSqlDatabase;

// The step that takes a journal of the older layouts, which kept the results of a journal nobody
// protected in the clear (`result`, `result_answers`, and the name index beside them), to one
// form of storage: every result sealed.
namespace ClearLayoutConversion {

// Inside the caller's transaction. A journal without a key set is given keys of its own, kept
// unwrapped, and each clear result goes under their content key; in a protected journal, a
// result an older copy of the program kept in the clear is sealed to its public key. A result
// held sealed already keeps that copy. Then the clear tables, their indexes, triggers and the
// name index go; secure_delete zeroes their pages.
QSqlError convert(const QSqlDatabase& db);

} // namespace ClearLayoutConversion
