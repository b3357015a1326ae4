/*
 * Checks that a journal record put through seal() and open() comes back equal, that its texts
 * can't be found in the sealed bytes, and that bad input is refused. Round trips seal with the
 * public key alone and open with the whole pair. The rows of unreadable content skip the sealing
 * and go straight to readContent(), most of them as edited copies of the CBOR map from
 * contentOf(). On both paths a refusal has to leave the caller's record as it was.
 */
#include "JournalFixtures.h"

#include "journal/SealedContent.h"
#include "logic/Windows1251.h"
#include "vault/Sealing.h"

#include <QCborMap>
#include <QCborValue>
#include <QTest>

Q_DECLARE_METATYPE(JournalRecord)

namespace {

// The ways a name can stand in bytes that someone searching a file would try.
QList<QByteArray> encodingsOf(const QString& text)
{
    // UTF-16 is taken in the machine's byte order, two bytes a unit. Text that Windows-1251 can't
    // hold falls back to UTF-8, which only repeats the first entry.
    return {text.toUtf8(), QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2),
            Windows1251::encode(text).value_or(text.toUtf8())};
}

} // namespace

class SealedContentTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void unreadableContentRefused_data();
    void unreadableContentRefused();
    void openedOnlyWithItsKeys();
};

void SealedContentTest::roundTrip_data()
{
    QTest::addColumn<JournalRecord>("record");
    QTest::newRow("a test as it finished") << sampleRecord(5);
    JournalRecord full = sampleRecord(24, QStringLiteral("Ёлкина-Щукина Анна'; DROP TABLE--"));
    full.extraversion = 24;
    full.neuroticism = 24;
    full.lie = 9;
    full.group = QStringLiteral("7Б, осень 2026");
    full.reportPath = QStringLiteral("C:\\Users\\Психолог\\Documents\\Ёлкина.txt");
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        full.answers.answeredYes[i] = true;
    full.answers.responseMs[56] = INT32_MAX;
    QTest::newRow("every field at its edge") << full;
    JournalRecord blank = sampleRecord(0, QString());
    blank.dateLine.clear();
    QTest::newRow("empty texts") << blank;
}

void SealedContentTest::roundTrip()
{
    QFETCH(JournalRecord, record);
    const Sealing::KeyPair keys = Sealing::newKeyPair();
    const QByteArray sealed = SealedContent::seal(record, keys.publicKey);
    QVERIFY(!sealed.isEmpty());
    for (const QString& text : {record.name, record.group, record.reportPath}) {
        // Texts under three characters are let through: a couple of bytes can turn up in sealed
        // data by chance, and an empty text is contained in any byte array.
        for (const QByteArray& bytes : encodingsOf(text))
            QVERIFY2(text.size() < 3 || !sealed.contains(bytes), qPrintable(text));
    }

    // What stays outside the seal is left as it was; the rest comes back exactly.
    JournalRecord opened;
    opened.id = record.id;
    opened.finishedAt = record.finishedAt;
    opened.programVersion = record.programVersion;
    opened.hostName = record.hostName;
    QVERIFY(SealedContent::open(sealed, keys, &opened));
    QVERIFY(sameRecord(opened, record));
}

void SealedContentTest::unreadableContentRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    const QCborMap good = QCborValue::fromCbor(SealedContent::contentOf(sampleRecord(3))).toMap();
    // Edits a copy, so a row made with it differs from readable content in one entry, and its
    // refusal can be put down to that entry.
    const auto changed = [&good](qint64 key, const QCborValue& value) {
        QCborMap map = good;
        map.insert(key, value);
        return map.toCborValue().toCbor();
    };
    QTest::newRow("not CBOR") << QByteArray("\xff\x00garbage", 9);
    QTest::newRow("not a map") << QCborValue(42).toCbor();
    QTest::newRow("a later format") << changed(0, 2);
    QTest::newRow("no name") << [&good] {
        QCborMap map = good;
        map.remove(qint64(1));
        return map.toCborValue().toCbor();
    }();
    QTest::newRow("extraversion 25") << changed(3, 25);
    QTest::newRow("a negative sincerity") << changed(5, -1);
    QTest::newRow("56 answers") << changed(6, QByteArray(56, '\1'));
    // The length is right here, 57 bytes, so only the value 2 can be the reason for the refusal.
    QTest::newRow("an answer that is neither") << changed(6, QByteArray(57, '\2'));
    QTest::newRow("a negative time") << [&good] {
        QCborMap map = good;
        QCborArray times = map.value(qint64(7)).toArray();
        times[0] = -5;
        // The array taken from the map is a copy: unless it is put back, the row holds good
        // content.
        map.insert(qint64(7), times);
        return map.toCborValue().toCbor();
    }();
}

void SealedContentTest::unreadableContentRefused()
{
    QFETCH(QByteArray, content);
    JournalRecord record = sampleRecord(9);
    const JournalRecord before = record;
    QVERIFY(!SealedContent::readContent(content, &record));
    QVERIFY(sameRecord(record, before));
}

void SealedContentTest::openedOnlyWithItsKeys()
{
    const Sealing::KeyPair keys = Sealing::newKeyPair();
    const Sealing::KeyPair other = Sealing::newKeyPair();
    const JournalRecord record = sampleRecord(12, QStringLiteral("Жуков Иван"));
    const QByteArray sealed = SealedContent::seal(record, keys.publicKey);
    JournalRecord opened = sampleRecord(1, QStringLiteral("Прежнее имя"));
    QVERIFY(!SealedContent::open(sealed, other, &opened));
    QByteArray damaged = sealed;
    // One flipped bit must be enough for open() to fail, rather than give back an altered record.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
    QVERIFY(!SealedContent::open(damaged, keys, &opened));
    QCOMPARE(opened.name, QStringLiteral("Прежнее имя"));
    // An empty array is how seal() reports a key it can't use. The round trip has to rule it out
    // first, since a search of an empty array finds no name and would pass.
    QVERIFY(SealedContent::seal(record, QByteArray("short")).isEmpty());
}

QTEST_GUILESS_MAIN(SealedContentTest)
#include "tst_sealedcontent.moc"
