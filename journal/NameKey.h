#pragma once

#include <QString>

// The form of a name the journal searches: lower case, with ё read as е. SQLite's own LIKE and
// lower() fold only Latin letters, so the key is made here and kept beside the name.
QString nameKey(const QString& name);
