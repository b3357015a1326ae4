/*
 * Checks that a journal record comes back whole after being sealed to a public key or encrypted
 * with opened keys, and that it is refused with other keys, after damage or beside changed clear
 * columns. The usual path is to make keys, store a record, start a new one from the fields kept in
 * the clear, open the stored bytes into it and compare. A refused opening must leave the record it
 * was given unchanged. The class holds no state: each test makes the keys and records it needs.
 */
#include "JournalFixtures.h"

#include "journal/SealedContent.h"
#include "vault/KeyWrap.h"
#include "vault/OpenedKeys.h"
#include "vault/Sealing.h"

#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(JournalRecord)

namespace {

// Each call makes a fresh pair, so two calls give keys that must not open each other's content.
std::shared_ptr<const OpenedKeys> newKeys()
{
    return OpenedKeys::of(Sealing::newKeyPair());
}

// A record that knows only what stays outside the seal: the id, the moment, the version and
// the computer.
JournalRecord outsideOf(const JournalRecord& record)
{
    JournalRecord outside;
    outside.id = record.id;
    outside.finishedAt = record.finishedAt;
    outside.programVersion = record.programVersion;
    outside.hostName = record.hostName;
    return outside;
}

using Stored = std::function<QByteArray(const JournalRecord&, const OpenedKeys&)>;

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Stored)

class SealedContentTest : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot with the one whose name adds _data and runs it once for each row made
    // there, so the two names must change together.
    void roundTrip_data();
    void roundTrip();
    void unreadableContentRefused_data();
    void unreadableContentRefused();
    void openedOnlyWithItsKeysForItsRecord_data();
    void openedOnlyWithItsKeysForItsRecord();
    void sealedBoxTurnedUnderContentKey();
    void lengthSaysNothingOfTheName_data();
    void lengthSaysNothingOfTheName();
    void unpaddedFormsOfEarlierVersionsOpen();
};

void SealedContentTest::roundTrip_data()
{
    QTest::addColumn<JournalRecord>("record");
    QTest::addColumn<Stored>("store");
    JournalRecord full = sampleRecord(24, QStringLiteral("Ёлкина-Щукина Анна'; DROP TABLE--"));
    full.extraversion = 24;
    full.neuroticism = 24;
    full.lie = 9;
    full.group = QStringLiteral("7Б, осень 2026");
    full.reportPath = QStringLiteral("C:\\Users\\Психолог\\Documents\\Ёлкина.txt");
    for (int i = 0; i < AnswerKey::ItemCount; ++i)
        full.answers.answeredYes[i] = true;
    // Index 56 is the last of the 57 items, and INT32_MAX is the longest time that fits;
    // unreadableContentRefused has a row for a longer one.
    full.answers.responseMs[56] = INT32_MAX;
    JournalRecord blank = sampleRecord(0, QString());
    blank.dateLine.clear();
    // Named as Stored rather than auto: each lambda has a type of its own, and the braced list of
    // pairs in the loop below needs both pairs to be of one type.
    const Stored sealed = [](const JournalRecord& r, const OpenedKeys& k) {
        return SealedContent::seal(r, k.publicKey());
    };
    const Stored encrypted = [](const JournalRecord& r, const OpenedKeys& k) {
        return SealedContent::encrypt(r, k);
    };
    for (const auto& [form, store] : {std::pair{"sealed", sealed}, std::pair{"encrypted", encrypted}}) {
        QTest::addRow("%s: a test as it finished", form) << sampleRecord(5) << store;
        QTest::addRow("%s: every field at its edge", form) << full << store;
        QTest::addRow("%s: empty texts", form) << blank << store;
    }
}

void SealedContentTest::roundTrip()
{
    QFETCH(JournalRecord, record);
    QFETCH(Stored, store);
    const auto keys = newKeys();
    const QByteArray stored = store(record, *keys);
    QVERIFY(!stored.isEmpty());
    // None of the texts may be seen in the stored bytes. Texts under three characters are passed
    // over: an empty one is contained in any array, and one or two letters could turn up in
    // encrypted bytes by chance.
    for (const QString& text : {record.name, record.group, record.reportPath}) {
        for (const QByteArray& bytes : encodingsOf(text))
            QVERIFY2(text.size() < 3 || !stored.contains(bytes), qPrintable(text));
    }

    // What stays outside the seal is left as it was; the rest comes back exactly.
    JournalRecord opened = outsideOf(record);
    QVERIFY(SealedContent::open(stored, *keys, &opened));
    QVERIFY(sameRecord(opened, record));
    SealedContent::Summary summary;
    QVERIFY(SealedContent::openSummary(stored, *keys, SealedContent::Outside::of(record),
                                       &summary));
    QCOMPARE(summary.name, record.name);
    QCOMPARE(summary.group, record.group);
    QCOMPARE(summary.extraversion, record.extraversion);
    QCOMPARE(summary.neuroticism, record.neuroticism);
    QCOMPARE(summary.lie, record.lie);
}

void SealedContentTest::unreadableContentRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    // The test reads each row against its own sampleRecord(9), so both calls must give the same id
    // and moment; otherwise every row would be refused for that alone and prove nothing about its
    // fault.
    const JournalRecord record = sampleRecord(9);
    const QByteArray good = SealedContent::contentOf(record);
    // The scores stand after the version, the id and the moment.
    constexpr int scores = 1 + 16 + 8;
    const auto with = [&good](int at, char byte) {
        QByteArray changed = good;
        changed[at] = byte;
        return changed;
    };
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("cut short") << good.left(good.size() - 1);
    // A char is added, not a string: "\0" as a string would end at once and add nothing.
    QTest::newRow("a byte too many") << good + '\0';
    QTest::newRow("a later layout") << with(0, 2);
    // Byte 5 lies in the id, bytes 1 to 16, and byte 18 in the next row lies in the moment, bytes
    // 17 to 24. Flipping a bit makes sure the value differs, whatever it was.
    QTest::newRow("another record's id") << with(5, char(good[5] ^ 1));
    QTest::newRow("another moment") << with(18, char(good[18] ^ 1));
    QTest::newRow("extraversion 25") << with(scores, 25);
    QTest::newRow("neuroticism 25") << with(scores + 1, 25);
    QTest::newRow("sincerity 10") << with(scores + 2, 10);
    QTest::newRow("a name longer than the content") << with(scores + 3, 0x7f);
    // The answers' 8 bytes stand before the 57 times, which are 2 bytes each here (400 ms up).
    const int answers = int(good.size()) - 2 * AnswerKey::ItemCount - 8;
    // The last of the 8 answer bytes follows 7 × 8 = 56 answers, so its bit 0x01 is the 57th and
    // 0x02 the 58th, which no item has. The other bits are kept.
    QTest::newRow("a 58th answer") << with(answers + 7, char(good[answers + 7] | 0x02));
    // The last time's 2 bytes give way to one of 5 bytes. Each byte carries seven bits, the high
    // bit meaning that more follow, so five full bytes make 35 bits.
    QByteArray tooLong = good.left(good.size() - 2);
    tooLong += QByteArray("\xff\xff\xff\xff\x7f", 5); // 2^35 - 1 ms
    QTest::newRow("a time beyond 32 bits") << tooLong;
}

void SealedContentTest::unreadableContentRefused()
{
    QFETCH(QByteArray, content);
    JournalRecord record = sampleRecord(9);
    // If readContent filled the record before it found the fault, this name would be overwritten
    // and the comparison below would fail.
    record.name = QStringLiteral("Прежнее имя");
    const JournalRecord before = record;
    QVERIFY(!SealedContent::readContent(content, &record));
    QVERIFY(sameRecord(record, before));
    SealedContent::Summary summary;
    if (content.size() < 30) // the summary reads only the head: a fault past it is not its
        QVERIFY(!SealedContent::readSummary(content, SealedContent::Outside::of(record),
                                            &summary));
}

void SealedContentTest::openedOnlyWithItsKeysForItsRecord_data()
{
    QTest::addColumn<Stored>("store");
    QTest::newRow("sealed") << Stored([](const JournalRecord& r, const OpenedKeys& k) {
        return SealedContent::seal(r, k.publicKey());
    });
    QTest::newRow("encrypted") << Stored([](const JournalRecord& r, const OpenedKeys& k) {
        return SealedContent::encrypt(r, k);
    });
}

void SealedContentTest::openedOnlyWithItsKeysForItsRecord()
{
    QFETCH(Stored, store);
    const auto keys = newKeys();
    const auto other = newKeys();
    const JournalRecord record = sampleRecord(12, QStringLiteral("Жуков Иван"));
    const QByteArray stored = store(record, *keys);
    JournalRecord opened = outsideOf(record);
    opened.name = QStringLiteral("Прежнее имя");
    QVERIFY(!SealedContent::open(stored, *other, &opened));
    QByteArray damaged = stored;
    // One flipped bit in the middle leaves the first byte, which tells the form, as it was; the
    // next check changes that byte alone.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
    QVERIFY(!SealedContent::open(damaged, *keys, &opened));
    QVERIFY(!SealedContent::open(QByteArray("\x07") + stored.mid(1), *keys, &opened));
    // Content moved onto another record, whose id or moment is not the one it names.
    JournalRecord elsewhere = sampleRecord(13, QStringLiteral("Прежнее имя"));
    QVERIFY(!SealedContent::open(stored, *keys, &elsewhere));
    // Or left where it is, with a clear column beside it changed: the moment, its offset from
    // UTC (which moves the result under the date filter), the computer, the version.
    const QList<std::function<void(JournalRecord&)>> changes{
        [](JournalRecord& r) { r.finishedAt = r.finishedAt.addMSecs(1); },
        [](JournalRecord& r) { r.finishedAt = r.finishedAt.toOffsetFromUtc(14 * 3600); },
        [](JournalRecord& r) { r.hostName = QStringLiteral("lab-08"); },
        [](JournalRecord& r) { r.programVersion = QStringLiteral("9.9.9"); },
    };
    // Each change is made to a fresh copy, so a refusal is owed to that one column. The full
    // opening, the summary and the turning under the content key must all refuse, or one of them
    // would be a way round the check.
    for (const auto& change : changes) {
        JournalRecord moved = opened;
        change(moved);
        QVERIFY(!SealedContent::open(stored, *keys, &moved));
        SealedContent::Summary summary;
        QVERIFY(!SealedContent::openSummary(stored, *keys, SealedContent::Outside::of(moved),
                                            &summary));
        QVERIFY(SealedContent::underContentKey(stored, *keys, SealedContent::Outside::of(moved))
                    .isEmpty());
    }
    // The old name shows that the failed openings above wrote nothing into this record. That it
    // then opens shows that they failed for the reason tested, not because the record was unfit.
    QCOMPARE(opened.name, QStringLiteral("Прежнее имя"));
    QVERIFY(SealedContent::open(stored, *keys, &opened));
    QCOMPARE(opened.name, record.name);
    // A public key of the wrong length gives empty content, so a caller has to check for it before
    // storing.
    QVERIFY(SealedContent::seal(record, QByteArray("short")).isEmpty());
}

void SealedContentTest::sealedBoxTurnedUnderContentKey()
{
    const auto keys = newKeys();
    const JournalRecord record = sampleRecord(3, QStringLiteral("Ёлкина Дарья"));
    const QByteArray sealed = SealedContent::seal(record, keys->publicKey());
    QCOMPARE(SealedContent::formOf(sealed), SealedContent::Form::SealedBox);
    // Turning needs the key pair, since the box must be opened first, and the clear columns, since
    // the content is checked against them. A failure of either gives an empty array, as the checks
    // below show.
    const QByteArray turned = SealedContent::underContentKey(sealed, *keys, SealedContent::Outside::of(record));
    QCOMPARE(SealedContent::formOf(turned), SealedContent::Form::UnderContentKey);
    JournalRecord opened = outsideOf(record);
    QVERIFY(SealedContent::open(turned, *keys, &opened));
    QVERIFY(sameRecord(opened, record));
    JournalRecord another = record;
    another.id = QUuid::createUuid();
    QVERIFY(SealedContent::underContentKey(sealed, *keys, SealedContent::Outside::of(another))
                .isEmpty());
    QVERIFY(SealedContent::underContentKey(sealed, *newKeys(), SealedContent::Outside::of(record))
                .isEmpty());
    // No form is given for empty content or for a first byte of 5, so the result must be tested
    // before it is used.
    QVERIFY(!SealedContent::formOf(QByteArray()));
    QVERIFY(!SealedContent::formOf(QByteArray("\x05", 1)));
}

// Every ordinary record is stored at one length, whatever the lengths of its name, group and
// report path; only one far beyond them takes the next size.
void SealedContentTest::lengthSaysNothingOfTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("reportPath");
    QTest::addColumn<bool>("ordinary");
    // In UTF-8 this letter takes two bytes, so 60 of them make 120 bytes and 400 make 800.
    const QString letters = QStringLiteral("Щ");
    QTest::newRow("one letter") << letters << QString() << QString() << true;
    QTest::newRow("a usual name") << QStringLiteral("Ёлкина Дарья Павловна") << QStringLiteral("7Б")
                                  << QString() << true;
    QTest::newRow("60 letters, a full group, a path")
        << letters.repeated(60) << letters.repeated(60)
        << QStringLiteral("/home/psychologist/Документы/7Б/%1.txt").arg(letters.repeated(60))
        << true;
    QTest::newRow("a name of 400 letters") << letters.repeated(400) << QString() << QString()
                                           << false;
}

void SealedContentTest::lengthSaysNothingOfTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QString, reportPath);
    QFETCH(bool, ordinary);
    const auto keys = newKeys();
    JournalRecord record = sampleRecord(4, name);
    record.group = group;
    record.reportPath = reportPath;
    const JournalRecord shortest = sampleRecord(5, QStringLiteral("Я"));
    const QByteArray sealed = SealedContent::seal(record, keys->publicKey());
    const QByteArray encrypted = SealedContent::encrypt(record, *keys);
    // Compared with the row's flag, the equality is tested both ways: ordinary records must match
    // the shortest one's length, and the 400-letter name must not. Each form is measured against
    // the same form.
    QCOMPARE(sealed.size() == SealedContent::seal(shortest, keys->publicKey()).size(), ordinary);
    QCOMPARE(encrypted.size() == SealedContent::encrypt(shortest, *keys).size(), ordinary);
    for (const QByteArray& stored : {sealed, encrypted}) {
        JournalRecord opened = outsideOf(record);
        QVERIFY(SealedContent::open(stored, *keys, &opened));
        QVERIFY(sameRecord(opened, record));
    }
}

// Content stored before it was padded, as a sealed box and under the content key, opens as it
// always did; a padded marker on unpadded content does not open.
void SealedContentTest::unpaddedFormsOfEarlierVersionsOpen()
{
    const auto keys = newKeys();
    const JournalRecord record = sampleRecord(6, QStringLiteral("Щукин Пётр Ильич"));
    const QByteArray content = SealedContent::contentOf(record);
    // The first layout named the id and the moment alone: the same bytes without the offset, the
    // computer and the version that follow the moment now.
    QByteArray idAndMoment = content;
    idAndMoment[0] = 1;
    // Starts at byte 25 and takes out the 4 bytes of the offset, then each text with the one byte
    // before it. With "lab-08" and "9.9.9" that would be 4 + 1 + 6 + 1 + 5 = 17 bytes.
    idAndMoment.remove(1 + 16 + 8, 4 + 1 + record.hostName.toUtf8().size() + 1 +
                                       record.programVersion.toUtf8().size());
    QByteArray box;
    QByteArray underKey;
    for (const QByteArray& layout : {content, idAndMoment}) {
        // Sealed and encrypted directly, because SealedContent::seal and encrypt would pad the
        // content.
        box = Sealing::seal(layout, keys->publicKey());
        underKey = KeyWrap::encrypt(layout, keys->contentKey(),
                                    QByteArrayLiteral("velmora record/") + record.id.toRfc4122());
        QVERIFY(!box.isEmpty() && !underKey.isEmpty());
        // The form's byte goes in front by hand. Two layouts in two forms make four cases, and
        // each must open and also turn under the content key.
        for (const QByteArray& stored : {char(SealedContent::Form::SealedBox) + box,
                                         char(SealedContent::Form::UnderContentKey) + underKey}) {
            JournalRecord opened = outsideOf(record);
            QVERIFY(SealedContent::open(stored, *keys, &opened));
            QVERIFY(sameRecord(opened, record));
            QVERIFY(!SealedContent::underContentKey(stored, *keys,
                                                    SealedContent::Outside::of(record))
                         .isEmpty());
        }
    }
    JournalRecord opened = outsideOf(record);
    // After the loop, box and underKey hold the first layout, which has just opened under its own
    // markers, so only the changed marker can be the cause of the refusal.
    QVERIFY(!SealedContent::open(QByteArray("\x03") + box, *keys, &opened));
    QVERIFY(!SealedContent::open(QByteArray("\x04") + underKey, *keys, &opened));
}

// Makes a main without a GUI application, so the tests run where there is no display.
QTEST_GUILESS_MAIN(SealedContentTest)
#include "tst_sealedcontent.moc"
