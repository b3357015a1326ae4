/*
 * Converts text to and from Windows-1251 with one table for the upper 128 bytes. encode() and
 * firstUnencodable() both ask byteOf() about each character, so they agree on what can be written,
 * while decode() indexes the table directly.
 */
#include "logic/Windows1251.h"

#include <array>

namespace {

// Bytes 0x80 to 0xFF; 0 marks 0x98, which the code page leaves unassigned. Below 0x80 every byte
// is the ASCII character of the same code.
constexpr std::array<char16_t, 128> upperHalf = {
    0x0402,
    0x0403,
    0x201A,
    0x0453,
    0x201E,
    0x2026,
    0x2020,
    0x2021, // 0x80
    0x20AC,
    0x2030,
    0x0409,
    0x2039,
    0x040A,
    0x040C,
    0x040B,
    0x040F, // 0x88
    0x0452,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014, // 0x90
    0x0000,
    0x2122,
    0x0459,
    0x203A,
    0x045A,
    0x045C,
    0x045B,
    0x045F, // 0x98
    0x00A0,
    0x040E,
    0x045E,
    0x0408,
    0x00A4,
    0x0490,
    0x00A6,
    0x00A7, // 0xA0
    0x0401,
    0x00A9,
    0x0404,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x0407, // 0xA8
    0x00B0,
    0x00B1,
    0x0406,
    0x0456,
    0x0491,
    0x00B5,
    0x00B6,
    0x00B7, // 0xB0
    0x0451,
    0x2116,
    0x0454,
    0x00BB,
    0x0458,
    0x0405,
    0x0455,
    0x0457, // 0xB8
    // 0xC0 to 0xFF: А to я, in the order of Unicode.
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
};

// Works on one UTF-16 unit. A character beyond U+FFFF arrives as two surrogates, and neither has a
// byte.
std::optional<char> byteOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return static_cast<char>(u);
    // These letters are consecutive in both codes, so an offset replaces the search: я, U+044F,
    // gives 0xC0 + 0x3F = 0xFF.
    if (u >= 0x0410 && u <= 0x044F)
        return static_cast<char>(0xC0 + (u - 0x0410));
    // Only 0x80 to 0xBF are left to search. Ё, U+0401, is found at index 0x28 and gives 0xA8. The
    // 0 of the unassigned byte never matches, as U+0000 has returned above as ASCII.
    for (std::size_t i = 0; i < 0x40; ++i) {
        if (upperHalf[i] == u && u != 0)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> Windows1251::encode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const std::optional<char> byte = byteOf(c);
        // One character without a byte gives up the whole text; no substitute is written and no
        // partial result returned.
        if (!byte)
            return std::nullopt;
        bytes.append(*byte);
    }
    return bytes;
}

QChar Windows1251::firstUnencodable(const QString& text)
{
    for (const QChar c : text) {
        if (!byteOf(c))
            return c;
    }
    return QChar();
}

QString Windows1251::decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, bytes from 0x80 on are negative: they would pass the ASCII test
        // below and never reach the table.
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80)
            text.append(QChar(b));
        else if (const char16_t u = upperHalf[b - 0x80])
            text.append(QChar(u));
        else
            text.append(QChar(QChar::ReplacementCharacter));
    }
    return text;
}
