#include "logic/Windows1251.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <iconv.h>

// The table against two converters that know the code page on their own: Qt's (ICU, on this
// system) and the C library's iconv.
class TestWindows1251 : public QObject {
    Q_OBJECT

private:
    static std::optional<char16_t> iconvDecode(unsigned char byte)
    {
        iconv_t cd = iconv_open("UTF-16LE", "CP1251");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return std::nullopt;
        char in[1] = {static_cast<char>(byte)};
        char out[4] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        iconv_close(cd);
        if (done == static_cast<size_t>(-1) || outLeft != 2)
            return std::nullopt;
        return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                     static_cast<unsigned char>(out[1]) << 8);
    }

private slots:
    void everyByteDecodesAsTheCodePageSays()
    {
        for (int b = 0; b < 256; ++b) {
            const QByteArray byte(1, static_cast<char>(b));
            const QString ours = Windows1251::decode(byte);
            QCOMPARE(ours.size(), 1);
            const std::optional<char16_t> reference = iconvDecode(static_cast<unsigned char>(b));
            if (b == 0x98) {
                // The one byte the code page leaves unassigned.
                QVERIFY(!reference);
                QCOMPARE(ours.at(0), QChar(QChar::ReplacementCharacter));
                continue;
            }
            QVERIFY2(reference, qPrintable(QString::number(b, 16)));
            QCOMPARE(ours.at(0).unicode(), *reference);
            QCOMPARE(ours, QString(QStringDecoder("windows-1251").decode(byte)));
        }
    }

    // Every character of the Basic Multilingual Plane encodes to what the code page holds for
    // it, or not at all: never to a stand-in that would decode to another character.
    void everyCharacterEncodesOrIsRefused()
    {
        int encodable = 0;
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            // ICU pairs the unassigned byte 0x98 with the control U+0098, iconv with nothing: the
            // table follows iconv (the name field lets no control through either way).
            if ((u >= 0xD800 && u <= 0xDFFF) || u == 0x98)
                continue;
            const QString text(QChar(static_cast<char16_t>(u)));
            const std::optional<QByteArray> ours = Windows1251::encode(text);
            QStringEncoder encoder("windows-1251");
            const QByteArray icu = encoder.encode(text);
            const bool icuExact = !encoder.hasError() && icu.size() == 1 &&
                                  QString(QStringDecoder("windows-1251").decode(icu)) == text;
            QVERIFY2(ours.has_value() == icuExact, qPrintable(QString::number(u, 16)));
            if (ours) {
                QCOMPARE(*ours, icu);
                QCOMPARE(Windows1251::decode(*ours), text);
                ++encodable;
            }
        }
        QCOMPARE(encodable, 255); // every byte but the unassigned one
    }

    void textsAndTheFirstRefusedCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QChar>("firstRefused");
        QTest::newRow("empty") << QString() << QByteArray() << QChar();
        QTest::newRow("name and scores")
            << QStringLiteral("Иванов Пётр: 12 «норма»\r\n")
            << QByteArray(
                   "\xc8\xe2\xe0\xed\xee\xe2 \xcf\xb8\xf2\xf0: 12 \xab\xed\xee\xf0\xec\xe0\xbb\r\n")
            << QChar();
        QTest::newRow("Latin letter with a mark")
            << QStringLiteral("Ивано\u00e9") << QByteArray() << QChar(0x00e9);
        QTest::newRow("C1 control beside the unassigned byte")
            << QStringLiteral("а\u0098") << QByteArray() << QChar(0x0098);
        QTest::newRow("outside the plane")
            << QStringLiteral("я\U0001F600") << QByteArray() << QChar(0xD83D);
    }

    void textsAndTheFirstRefusedCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QChar, firstRefused);
        const std::optional<QByteArray> encoded = Windows1251::encode(text);
        QCOMPARE(encoded.has_value(), firstRefused.isNull());
        if (encoded)
            QCOMPARE(*encoded, bytes);
        QCOMPARE(Windows1251::firstUnencodable(text), firstRefused);
    }
};

QTEST_APPLESS_MAIN(TestWindows1251)
#include "tst_windows1251.moc"
