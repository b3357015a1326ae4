#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The Windows-1251 code page, from a table of our own: the report file must come out byte for
// byte the same whatever converters the Qt underneath knows (a Qt without ICU knows no
// "windows-1251" at all).
namespace Windows1251 {

// The bytes of `text`, or none where a character has no place in the code page.
std::optional<QByteArray> encode(const QString& text);

// The first character of `text` that has no place in the code page; a null QChar where none.
QChar firstUnencodable(const QString& text);

// The text of `bytes`; the one unassigned byte, 0x98, becomes U+FFFD.
QString decode(const QByteArray& bytes);

} // namespace Windows1251
