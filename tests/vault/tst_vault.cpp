#include "../journal/TestKeys.h"
#include "vault/ChangeSigning.h"
#include "vault/JournalKeys.h"
#include "vault/KeyFingerprint.h"
#include "vault/KeyWrap.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordRules.h"
#include "vault/RecoveryCode.h"
#include "vault/Sealing.h"
#include "vault/Sodium.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <sodium.h>

#include <functional>

namespace {

// The password the key sets below are created with. The row "a wrong password" differs from it
// only in the case of the first letter, so that row also shows that case counts.
const QString password = QStringLiteral("Пароль психолога 2026");

// Flips one bit of the byte at `offset` of a key set's kept form, counted from its middle.
QByteArray flipped(QByteArray bytes, int offset)
{
    // In a form of 600 bytes, offset -200 changes byte 100 and offset 90 changes byte 390; the
    // index must stay inside the array. The array is taken by value, so the caller's bytes stay
    // whole for the next flip.
    bytes[bytes.size() / 2 + offset] = char(bytes[bytes.size() / 2 + offset] ^ 0x01);
    return bytes;
}

// The result whose change of group is signed in the table of changes.
const QUuid signedId(QStringLiteral("{0b7d2f4e-5c1a-4e8b-9f3d-2a6c8e1b4d70}"));

// A key set's kept form with `content` in place of its own, and the checksum made again over it,
// as anyone at the computer could.
QByteArray withContent(QJsonObject kept, const QJsonObject& content)
{
    const QByteArray compact = QJsonDocument(content).toJson(QJsonDocument::Compact);
    QByteArray hash(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char*>(compact.constData()),
                       size_t(compact.size()), nullptr, 0);
    kept.insert(QStringLiteral("content"), content);
    kept.insert(QStringLiteral("check"), QString::fromLatin1(hash.toBase64()));
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

// A key set's kept form with its content changed by `change`, and its checksum made again: what
// someone who knows the format can write.
QByteArray rewritten(const QByteArray& bytes, const std::function<void(QJsonObject&)>& change)
{
    const QJsonObject kept = QJsonDocument::fromJson(bytes).object();
    QJsonObject content = kept.value(QStringLiteral("content")).toObject();
    change(content);
    return withContent(kept, content);
}

} // namespace

Q_DECLARE_METATYPE(ChangeSigning::Kind)
Q_DECLARE_METATYPE(JournalKeys::Failure)
Q_DECLARE_METATYPE(PasswordRules::Verdict)

class VaultTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sealedOnlyForTheKeyHolder();
    void keysOpenedBySecret_data();
    void keysOpenedBySecret();
    void contentKeyFollowsThePrivateKey();
    void keptKeysSurviveTheirKeptForm();
    void damagedKeptKeysAreNamed();
    void publicPartAlone_data();
    void publicPartAlone();
    void keptLimitsOutsideTheBoundsRefused_data();
    void keptLimitsOutsideTheBoundsRefused();
    void keySetsWithoutLanesOpen();
    void derivedAsLibsodiumDid_data();
    void derivedAsLibsodiumDid();
    void keysNotMadeUnderTheFloor();
    void passwordChangedKeepsTheKeys();
    void changeHoldsOnlyAsSigned_data();
    void changeHoldsOnlyAsSigned();
    void keySetSignedWithItsOwnKey();
    void olderKeySetSignedOnceOpened();
    void recoveryCodeAsTyped_data();
    void recoveryCodeAsTyped();
    void wrappedKeyBoundToItsPlace();
    void tunedDerivationTakesAboutTheTarget();
    void fingerprintOfTheKey();
    void keyAsTyped_data();
    void keyAsTyped();
    void passwordJudged_data();
    void passwordJudged();

private:
    // One key set for the tests that only open it or read its kept form: each made at the floor
    // costs a fifth of a second.
    JournalKeys::Created m_keys;
};

void VaultTest::initTestCase()
{
    QVERIFY(Sodium::ready());
    m_keys = JournalKeys::create(password, quickKdf());
    QVERIFY(m_keys.keys);
}

void VaultTest::sealedOnlyForTheKeyHolder()
{
    const Sealing::KeyPair keys = Sealing::newKeyPair();
    const Sealing::KeyPair other = Sealing::newKeyPair();
    QVERIFY(keys.valid());
    const QByteArray plain = QStringLiteral("Жуков Иван; 15; 9; 3").toUtf8();
    // Sealing needs the public key alone, while opening below takes the whole pair.
    const QByteArray sealed = Sealing::seal(plain, keys.publicKey);
    QVERIFY(!sealed.isEmpty());
    QVERIFY(!sealed.contains(plain));
    // Two seals of the same text differ: nothing can be learnt by comparing them.
    QVERIFY(Sealing::seal(plain, keys.publicKey) != sealed);

    QByteArray opened;
    QVERIFY(Sealing::open(sealed, keys, &opened));
    QCOMPARE(opened, plain);
    // `opened` still holds the text from the successful call, so finding it empty afterwards shows
    // that a failed opening clears its output.
    QVERIFY(!Sealing::open(sealed, other, &opened));
    QVERIFY(opened.isEmpty());
    QByteArray damaged = sealed;
    // One bit changed in the last byte must be enough for a refusal, and so must a text cut short,
    // as the next check but one shows.
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x40);
    QVERIFY(!Sealing::open(damaged, keys, &opened));
    QVERIFY(!Sealing::open(sealed.left(10), keys, &opened));
    // A public key of five bytes cannot be used; the refusal is reported as an empty result.
    QVERIFY(Sealing::seal(plain, QByteArray(5, 'x')).isEmpty());
}

void VaultTest::keysOpenedBySecret_data()
{
    // How the secret is offered: as the password, as the recovery code, or as whatever the
    // psychologist typed where either is asked for.
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("secret"); // "@code" stands for the recovery code as shown
    QTest::addColumn<JournalKeys::Failure>("failure");
    QTest::newRow("the password") << "password" << password << JournalKeys::Failure::None;
    QTest::newRow("the recovery code") << "code" << "@code" << JournalKeys::Failure::None;
    QTest::newRow("a wrong password")
        << "password" << QStringLiteral("пароль психолога 2026") << JournalKeys::Failure::WrongSecret;
    QTest::newRow("an empty password") << "password" << QString() << JournalKeys::Failure::WrongSecret;
    QTest::newRow("the code as a password")
        << "password" << "@code" << JournalKeys::Failure::WrongSecret;
    QTest::newRow("the password as a code")
        << "code" << password << JournalKeys::Failure::WrongSecret;
    QTest::newRow("another code") << "code" << QStringLiteral("1").repeated(RecoveryCode::digits)
                                  << JournalKeys::Failure::WrongSecret;
    QTest::newRow("either: the password") << "either" << password << JournalKeys::Failure::None;
    QTest::newRow("either: the code") << "either" << "@code" << JournalKeys::Failure::None;
    QTest::newRow("either: a wrong one")
        << "either" << QStringLiteral("1").repeated(RecoveryCode::digits)
        << JournalKeys::Failure::WrongSecret;
}

void VaultTest::keysOpenedBySecret()
{
    QFETCH(QString, via);
    QFETCH(QString, secret);
    QFETCH(JournalKeys::Failure, failure);
    const JournalKeys::Created& created = m_keys;
    if (secret == QStringLiteral("@code"))
        secret = created.recoveryCode;
    const JournalKeys::Opened opened =
        via == QStringLiteral("code")       ? created.keys->openWithRecoveryCode(secret)
        : via == QStringLiteral("password") ? created.keys->openWithPassword(secret)
                                            : created.keys->openWithPasswordOrCode(secret);
    QCOMPARE(opened.failure, failure);
    if (!opened.ok())
        return;
    QCOMPARE(opened.keys.publicKey, created.keys->publicKey());
    QVERIFY(opened.keys.secretKey == created.opened.secretKey);
    QByteArray plain;
    QVERIFY(Sealing::open(Sealing::seal("7Б", created.keys->publicKey()), opened.keys, &plain));
    QCOMPARE(plain, QByteArray("7Б"));
}

// The key the journal keeps opened results under follows from the private key alone: every
// journal these keys open has the same one, and another key pair has another.
void VaultTest::contentKeyFollowsThePrivateKey()
{
    const JournalKeys::Created created = JournalKeys::create(password, quickKdf());
    QVERIFY(created.keys);
    const auto first = OpenedKeys::of(created.keys->openWithPassword(password).keys);
    const auto again = OpenedKeys::of(created.keys->openWithRecoveryCode(created.recoveryCode).keys);
    const auto other = OpenedKeys::of(Sealing::newKeyPair());
    QVERIFY(first && again && other);
    QCOMPARE(first->contentKey().size(), size_t(32));
    QVERIFY(first->contentKey() == again->contentKey());
    QVERIFY(!(first->contentKey() == other->contentKey()));
    QVERIFY(!(first->contentKey() == first->pair().secretKey));
    QVERIFY(!OpenedKeys::of(Sealing::KeyPair()));
}

void VaultTest::keptKeysSurviveTheirKeptForm()
{
    const JournalKeys::Created& created = m_keys;
    const QByteArray kept = created.keys->toBytes();
    // Neither secret nor the private key is in what is kept.
    QVERIFY(!kept.contains(password.toUtf8()));
    QVERIFY(!kept.contains(created.recoveryCode.toLatin1()));
    QVERIFY(!kept.contains(
        QByteArray::fromRawData(reinterpret_cast<const char*>(created.opened.secretKey.data()),
                                qsizetype(created.opened.secretKey.size()))));
    const std::optional<JournalKeys> read = JournalKeys::fromBytes(kept);
    QVERIFY(read);
    QCOMPARE(read->publicKey(), created.keys->publicKey());
    QCOMPARE(read->changedMs(), created.keys->changedMs());
    QCOMPARE(read->passwordKdf().lanes, quickKdf().lanes);
    QVERIFY(read->openWithPassword(password).ok());
    QVERIFY(read->openWithRecoveryCode(created.recoveryCode).ok());
}

void VaultTest::damagedKeptKeysAreNamed()
{
    const JournalKeys::Created& created = m_keys;
    const QByteArray kept = created.keys->toBytes();
    // Any one bit changed, in the keys, the salts, the limits or the checksum itself.
    for (int offset : {-200, -40, -7, 0, 3, 25, 90})
        QVERIFY2(!JournalKeys::fromBytes(flipped(kept, offset)),
                 qPrintable(QString::number(offset)));
    QVERIFY(!JournalKeys::fromBytes(kept.left(kept.size() - 1)));
    QVERIFY(!JournalKeys::fromBytes(QByteArray()));
    QVERIFY(!JournalKeys::fromBytes("{\"content\":{},\"check\":\"\"}"));
}

void VaultTest::publicPartAlone_data()
{
    QTest::addColumn<QStringList>("dropped"); // wrappings taken out of a whole set's kept form
    QTest::addColumn<bool>("read");
    QTest::newRow("the public part, as a lab computer keeps it") << QStringList() << true;
    QTest::newRow("both wrappings taken out") << QStringList{"password", "recovery"} << true;
    QTest::newRow("the password's wrapping alone taken out") << QStringList{"password"} << false;
    QTest::newRow("the code's wrapping alone taken out") << QStringList{"recovery"} << false;
}

// The public part alone keeps the public key and the moment of the password, nothing of the
// wrapped private key, and opens with nothing; a kept form with one wrapping of two is damaged,
// its checksum made again or not.
void VaultTest::publicPartAlone()
{
    QFETCH(QStringList, dropped);
    QFETCH(bool, read);
    const JournalKeys::Created& created = m_keys;
    QByteArray kept = created.keys->publicPart().toBytes();
    if (!dropped.isEmpty()) {
        QJsonObject whole = QJsonDocument::fromJson(created.keys->toBytes()).object();
        QJsonObject content = whole.value(QStringLiteral("content")).toObject();
        for (const QString& wrap : std::as_const(dropped))
            content.remove(wrap);
        kept = withContent(whole, content);
    }
    const std::optional<JournalKeys> keys = JournalKeys::fromBytes(kept);
    QCOMPARE(keys.has_value(), read);
    if (!read)
        return;
    QVERIFY(!keys->hasWrappedKey());
    QVERIFY(keys->sameKeysAs(*created.keys));
    QCOMPARE(keys->changedMs(), created.keys->changedMs());
    QVERIFY(!kept.contains("password") && !kept.contains("recovery") && !kept.contains("salt"));
    QCOMPARE(keys->openWithPassword(password).failure, JournalKeys::Failure::PublicOnly);
    QCOMPARE(keys->openWithRecoveryCode(created.recoveryCode).failure,
             JournalKeys::Failure::PublicOnly);
    QVERIFY(!keys->withPassword(created.opened, QStringLiteral("Другой пароль 2027"), quickKdf()));
    const std::optional<JournalKeys> again = JournalKeys::fromBytes(keys->toBytes());
    QVERIFY(again && !again->hasWrappedKey() && again->sameKeysAs(*created.keys));
    QVERIFY(!JournalKeys::publicOnly(created.keys->publicKey().left(31), 1));
}

// The checksum is anyone's to make again: limits that would hang the opening, ask for more memory
// than a computer has, or make guessing cheap, are refused as they are read, before anything is
// derived. The password's wrapping has libsodium's "moderate" limits for its floor, the code's its
// "interactive" ones.
void VaultTest::keptLimitsOutsideTheBoundsRefused_data()
{
    QTest::addColumn<QStringList>("wraps");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("read");
    const QStringList both{"password", "recovery"};
    const QStringList byPassword{"password"};
    const QStringList byCode{"recovery"};
    QTest::newRow("2^32-1 passes") << both << "ops"
                                   << "4294967295" << false;
    QTest::newRow("65 passes") << both << "ops"
                               << "65" << false;
    QTest::newRow("4 GiB") << both << "memory"
                           << "4294967296" << false;
    QTest::newRow("1 GiB and a KiB") << both << "memory"
                                     << "1073742848" << false;
    QTest::newRow("no passes") << both << "ops"
                               << "0" << false;
    QTest::newRow("65 lanes") << both << "lanes"
                              << "65" << false;
    QTest::newRow("no lanes") << both << "lanes"
                              << "0" << false;
    QTest::newRow("2^32 lanes") << both << "lanes"
                                << "4294967296" << false;
    QTest::newRow("lanes not a number") << both << "lanes"
                                        << "8x" << false;
    QTest::newRow("the password's, 2 passes") << byPassword << "ops"
                                              << "2" << false;
    QTest::newRow("the password's, a KiB under 256 MiB") << byPassword << "memory"
                                                         << "268434432" << false;
    QTest::newRow("the code's, 1 pass") << byCode << "ops"
                                        << "1" << false;
    QTest::newRow("the code's, a KiB under 64 MiB") << byCode << "memory"
                                                    << "67107840" << false;
    // At the floors themselves: read, so that the rows above are refused for their limits alone.
    QTest::newRow("the password's, 3 passes") << byPassword << "ops"
                                              << "3" << true;
    QTest::newRow("the code's, 64 MiB") << byCode << "memory"
                                        << "67108864" << true;
}

void VaultTest::keptLimitsOutsideTheBoundsRefused()
{
    QFETCH(QStringList, wraps);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, read);
    const JournalKeys::Created& created = m_keys;
    const QJsonObject kept = QJsonDocument::fromJson(created.keys->toBytes()).object();
    QJsonObject content = kept.value(QStringLiteral("content")).toObject();
    for (const QString& wrap : std::as_const(wraps)) {
        QJsonObject wrapped = content.value(wrap).toObject();
        QJsonObject kdf = wrapped.value(QStringLiteral("kdf")).toObject();
        QVERIFY(kdf.contains(field));
        kdf.insert(field, value);
        wrapped.insert(QStringLiteral("kdf"), kdf);
        content.insert(wrap, wrapped);
    }
    // Refused as read, before a derivation that would not end.
    QCOMPARE(JournalKeys::fromBytes(withContent(kept, content)).has_value(), read);
}

// Key sets made before there were lanes name none, and were derived by libsodium's
// crypto_pwhash in its one lane: they still open, libargon2 deriving what it did.
void VaultTest::keySetsWithoutLanesOpen()
{
    const JournalKeys::Created created = JournalKeys::create(
        password, PasswordKey::parameters(PasswordKey::floorOpsLimit, PasswordKey::floorMemLimit));
    QVERIFY(created.keys);
    const QJsonObject kept = QJsonDocument::fromJson(created.keys->toBytes()).object();
    QJsonObject content = kept.value(QStringLiteral("content")).toObject();
    for (const QString& wrap : {QStringLiteral("password"), QStringLiteral("recovery")}) {
        QJsonObject wrapped = content.value(wrap).toObject();
        QJsonObject kdf = wrapped.value(QStringLiteral("kdf")).toObject();
        kdf.remove(QStringLiteral("lanes"));
        wrapped.insert(QStringLiteral("kdf"), kdf);
        content.insert(wrap, wrapped);
    }
    // The code's wrapping was made in this computer's lanes: without them it no longer opens.
    const std::optional<JournalKeys> read = JournalKeys::fromBytes(withContent(kept, content));
    QVERIFY(read);
    QCOMPARE(read->passwordKdf().lanes, 1u);
    QVERIFY(read->openWithPassword(password).ok());
    if (PasswordKey::lanesHere() > 1)
        QCOMPARE(read->openWithRecoveryCode(created.recoveryCode).failure,
                 JournalKeys::Failure::WrongSecret);
}

void VaultTest::derivedAsLibsodiumDid_data()
{
    QTest::addColumn<quint64>("passes");
    QTest::addColumn<quint64>("memory");
    QTest::newRow("the floor") << quint64(crypto_pwhash_OPSLIMIT_MODERATE)
                               << quint64(crypto_pwhash_MEMLIMIT_MODERATE);
    QTest::newRow("the code's limits") << quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE)
                                       << quint64(crypto_pwhash_MEMLIMIT_INTERACTIVE);
    QTest::newRow("memory not in whole KiB") << quint64(4) << quint64(8 * 1024 * 1024 + 700);
}

// With one lane, the key is libsodium's to the byte: what it derived for older key sets.
void VaultTest::derivedAsLibsodiumDid()
{
    QFETCH(quint64, passes);
    QFETCH(quint64, memory);
    const KdfParameters oneLane = PasswordKey::parameters(passes, memory);
    const SecureBytes secret = PasswordKey::passwordBytes(password);
    unsigned char expected[PasswordKey::keyBytes];
    QCOMPARE(crypto_pwhash(expected, sizeof expected, reinterpret_cast<const char*>(secret.data()),
                           secret.size(),
                           reinterpret_cast<const unsigned char*>(oneLane.salt.constData()), passes,
                           size_t(memory), crypto_pwhash_ALG_ARGON2ID13),
             0);
    const SecureBytes derived = PasswordKey::derive(secret, oneLane);
    QVERIFY(!derived.isNull());
    QCOMPARE(derived.view(), QByteArrayView(expected, sizeof expected));
    // In four lanes another key: the lanes are part of what the key set must record.
    KdfParameters fourLanes = oneLane;
    fourLanes.lanes = 4;
    const SecureBytes inLanes = PasswordKey::derive(secret, fourLanes);
    QVERIFY(!inLanes.isNull());
    QVERIFY(!(inLanes == derived));
    QVERIFY(inLanes == PasswordKey::derive(secret, fourLanes));
}

// A key set under the password's floor is never made: it would be refused when read back.
void VaultTest::keysNotMadeUnderTheFloor()
{
    const KdfParameters twoPasses = PasswordKey::parameters(2, PasswordKey::floorMemLimit, 4);
    QVERIFY(!JournalKeys::create(password, twoPasses).keys);
    const JournalKeys::Created created = JournalKeys::create(password, quickKdf());
    QVERIFY(created.keys);
    QVERIFY(!created.keys->withPassword(created.opened, password, twoPasses));
}

void VaultTest::passwordChangedKeepsTheKeys()
{
    const JournalKeys::Created created = JournalKeys::create(password, quickKdf());
    QVERIFY(created.keys);
    const JournalKeys::Opened byCode = created.keys->openWithRecoveryCode(created.recoveryCode);
    QVERIFY(byCode.ok());
    const QString newPassword = QStringLiteral("новый пароль!");
    const std::optional<JournalKeys> changed =
        created.keys->withPassword(byCode.keys, newPassword, quickKdf());
    QVERIFY(changed);
    QCOMPARE(changed->publicKey(), created.keys->publicKey());
    QVERIFY(changed->sameKeysAs(*created.keys));
    // The new form is the later one, whatever the clock says.
    QVERIFY(changed->changedMs() > created.keys->changedMs());
    QCOMPARE(changed->openWithPassword(password).failure, JournalKeys::Failure::WrongSecret);
    QVERIFY(changed->openWithPassword(newPassword).ok());
    QVERIFY(changed->openWithRecoveryCode(created.recoveryCode).ok());
    // Keys of another journal cannot give this one a password.
    const JournalKeys::Created other = JournalKeys::create(password, quickKdf());
    QVERIFY(!created.keys->withPassword(other.opened, newPassword, quickKdf()));
}

void VaultTest::changeHoldsOnlyAsSigned_data()
{
    QTest::addColumn<ChangeSigning::Kind>("kind");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("byTheSigner");
    QTest::addColumn<bool>("holds");
    const QUuid id = signedId;
    const QByteArray signedMessage = ChangeSigning::group(id, 1767225600000, QStringLiteral("7А"));
    using Kind = ChangeSigning::Kind;
    QTest::newRow("as it was signed") << Kind::Group << signedMessage << true << true;
    QTest::newRow("another journal's key") << Kind::Group << signedMessage << false << false;
    QTest::newRow("taken for an erasure") << Kind::Erasure << signedMessage << true << false;
    QTest::newRow("taken for a key set") << Kind::KeySet << signedMessage << true << false;
    QTest::newRow("another result")
        << Kind::Group << ChangeSigning::group(QUuid::createUuid(), 1767225600000, "7А") << true
        << false;
    QTest::newRow("a later moment")
        << Kind::Group << ChangeSigning::group(id, 1767225600001, "7А") << true << false;
    QTest::newRow("another group")
        << Kind::Group << ChangeSigning::group(id, 1767225600000, "7Б") << true << false;
    QTest::newRow("no group") << Kind::Group << ChangeSigning::group(id, 1767225600000, {}) << true
                              << false;
}

// A signature holds for exactly the change it was made for, of its kind, under the verifying key
// of the journal that made it; anything else is refused.
void VaultTest::changeHoldsOnlyAsSigned()
{
    QFETCH(ChangeSigning::Kind, kind);
    QFETCH(QByteArray, message);
    QFETCH(bool, byTheSigner);
    QFETCH(bool, holds);
    const auto signer = OpenedKeys::of(Sealing::newKeyPair());
    const auto other = OpenedKeys::of(Sealing::newKeyPair());
    QVERIFY(signer && other);
    const QByteArray signature = ChangeSigning::sign(
        ChangeSigning::Kind::Group,
        ChangeSigning::group(signedId, 1767225600000, QStringLiteral("7А")), signer->signingKey());
    QCOMPARE(signature.size(), ChangeSigning::signatureBytes);
    const QByteArray verifyKey = (byTheSigner ? signer : other)->verifyKey();
    QCOMPARE(ChangeSigning::verify(kind, message, signature, verifyKey), holds);
    QVERIFY(!ChangeSigning::verify(kind, message, QByteArray(), verifyKey));
}

// A key set signs itself as it is made and as its password changes, and keeps its signature in
// its kept form and its public part; the verifying key is the one the private key gives, so a
// set that names another does not open.
void VaultTest::keySetSignedWithItsOwnKey()
{
    const JournalKeys::Created created = JournalKeys::create(password, quickKdf());
    QVERIFY(created.keys);
    const QByteArray verifyKey = ChangeSigning::derive(created.opened.secretKey).verifyKey;
    QCOMPARE(created.keys->verifyKey(), verifyKey);
    QVERIFY(created.keys->signedBy(verifyKey));
    const std::optional<JournalKeys> read = JournalKeys::fromBytes(created.keys->toBytes());
    QVERIFY(read && read->signedBy(verifyKey));
    QVERIFY(read->publicPart().signedBy(verifyKey));
    QVERIFY(JournalKeys::fromBytes(read->publicPart().toBytes())->signedBy(verifyKey));
    const std::optional<JournalKeys> changed =
        created.keys->withPassword(created.opened, QStringLiteral("Новый пароль 2027"), quickKdf());
    QVERIFY(changed && changed->changedMs() > created.keys->changedMs());
    QVERIFY(changed->signedBy(verifyKey));
    // The same set under another journal's verifying key: not signed by it, and not by its own.
    const auto stranger = OpenedKeys::of(Sealing::newKeyPair());
    QVERIFY(!created.keys->signedBy(stranger->verifyKey()));
    const std::optional<JournalKeys> otherVerifier =
        JournalKeys::fromBytes(rewritten(created.keys->toBytes(), [&](QJsonObject& content) {
            content.insert(QStringLiteral("verify"),
                           QString::fromLatin1(stranger->verifyKey().toBase64()));
        }));
    QVERIFY(otherVerifier);
    QVERIFY(!otherVerifier->signedBy(verifyKey));
    QVERIFY(!otherVerifier->signedBy(stranger->verifyKey()));
    QCOMPARE(otherVerifier->openWithPassword(password).failure, JournalKeys::Failure::Damaged);
}

// A set kept before there were signatures reads and opens as before, and is signed, as a later
// form of itself, by its own keys once opened, never by another journal's.
void VaultTest::olderKeySetSignedOnceOpened()
{
    const JournalKeys::Created created = JournalKeys::create(password, quickKdf());
    QVERIFY(created.keys);
    const std::optional<JournalKeys> older =
        JournalKeys::fromBytes(rewritten(created.keys->toBytes(), [](QJsonObject& content) {
            content.remove(QStringLiteral("verify"));
            content.remove(QStringLiteral("signature"));
        }));
    QVERIFY(older);
    QVERIFY(older->verifyKey().isEmpty());
    QVERIFY(!older->signedBy(created.keys->verifyKey()));
    JournalKeys::Opened opened = older->openWithPassword(password);
    QVERIFY(opened.ok());
    const auto keys = OpenedKeys::of(std::move(opened.keys));
    QVERIFY(keys);
    const std::optional<JournalKeys> signedSet = older->signedWith(*keys);
    QVERIFY(signedSet && signedSet->signedBy(keys->verifyKey()));
    QVERIFY(signedSet->changedMs() > older->changedMs());
    QVERIFY(signedSet->openWithPassword(password).ok());
    QVERIFY(!older->signedWith(*OpenedKeys::of(Sealing::newKeyPair())));
    // Half of the pair is damage, not an older set.
    QVERIFY(!JournalKeys::fromBytes(rewritten(created.keys->toBytes(), [](QJsonObject& content) {
        content.remove(QStringLiteral("signature"));
    })));
}

void VaultTest::recoveryCodeAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    const QString code = RecoveryCode::generate();
    QTest::newRow("as shown") << code << true;
    // The row works on a copy, since remove() and replace() change the string in place and the
    // other rows need the code whole.
    QTest::newRow("without dashes") << QString(code).remove(u'-') << true;
    QTest::newRow("with spaces and long dashes")
        << QString(code).replace(u'-', QStringLiteral(" — ")) << true;
    QTest::newRow("a digit missing") << code.left(code.size() - 1) << false;
    // The Cyrillic letter looks like a zero and takes the place of the first digit, so the length
    // stays right and only the character is wrong.
    QTest::newRow("a letter in it") << QString(code).replace(0, 1, u'О') << false;
    QTest::newRow("empty") << QString() << false;
}

void VaultTest::recoveryCodeAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // A null secret is the sign that the typed code was refused.
    QCOMPARE(!RecoveryCode::secretOf(typed).isNull(), accepted);
    const QString shown = RecoveryCode::generate();
    // Eight groups of five digits joined by seven dashes: 40 digits, 47 characters in all. The
    // row's data play no part in this check.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{5}(-\\d{5}){7}$")).match(shown).hasMatch());
}

void VaultTest::wrappedKeyBoundToItsPlace()
{
    const SecureBytes key = SecureBytes::copyOf(QByteArray(32, '\x11'));
    const SecureBytes secret = SecureBytes::copyOf("secret key bytes");
    // The last argument ties the result to a place: unwrapping must name the same one, even with
    // the right key.
    const QByteArray wrapped = KeyWrap::wrap(secret, key, "journal A");
    QVERIFY(KeyWrap::unwrap(wrapped, key, "journal A") == secret);
    QVERIFY(KeyWrap::unwrap(wrapped, key, "journal B").isNull());
    QVERIFY(KeyWrap::unwrap(wrapped, SecureBytes::copyOf(QByteArray(32, '\x12')), "journal A")
                .isNull());
    QVERIFY(KeyWrap::unwrap(wrapped.left(20), key, "journal A").isNull());
    QByteArray plain;
    // The same binding for ordinary data, with the result returned through a pointer and success
    // through the return value.
    QVERIFY(KeyWrap::decrypt(KeyWrap::encrypt("Жуков", key, "r1"), key, "r1", &plain));
    QCOMPARE(QString::fromUtf8(plain), QStringLiteral("Жуков"));
}

// The password's derivation is tuned on the computer that protects the journal to take about
// the target; its own cost is what the tuning measures, so the check is loose. Never under the
// floor, however slow the computer, and in this computer's lanes.
void VaultTest::tunedDerivationTakesAboutTheTarget()
{
    const KdfParameters tuned = PasswordKey::tuned(300);
    QVERIFY(tuned.valid());
    QVERIFY(tuned.reaches(PasswordKey::floorOpsLimit, PasswordKey::floorMemLimit));
    QCOMPARE(tuned.lanes, PasswordKey::lanesHere());
    QCOMPARE(tuned.memLimit, PasswordKey::floorMemLimit);
    // Asked for less than the floor costs here, it gives the floor.
    const KdfParameters least = PasswordKey::tuned(1);
    QCOMPARE(least.opsLimit, PasswordKey::floorOpsLimit);
    QCOMPARE(least.memLimit, PasswordKey::floorMemLimit);
}

// Six groups of four digits, the same for the same key wherever it is read, another for another.
void VaultTest::fingerprintOfTheKey()
{
    const Sealing::KeyPair one = Sealing::newKeyPair();
    const Sealing::KeyPair other = Sealing::newKeyPair();
    const QString fingerprint = KeyFingerprint::of(one.publicKey);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^(\\d{4} ){5}\\d{4}$")).match(fingerprint).hasMatch(),
        qPrintable(fingerprint));
    QCOMPARE(KeyFingerprint::of(QByteArray(one.publicKey)), fingerprint);
    QVERIFY(KeyFingerprint::of(other.publicKey) != fingerprint);
    QByteArray changed = one.publicKey;
    changed[31] = char(changed[31] ^ 1);
    QVERIFY(KeyFingerprint::of(changed) != fingerprint);
    QVERIFY(KeyFingerprint::of(one.publicKey.left(31)).isEmpty());
}

// The public key as a person copies it into a command or an installer's property: the text form
// gives the same key back, whatever spaces a paste brings; a spelling that is not exactly the
// one written, or another length, gives none.
void VaultTest::keyAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    // Bytes chosen so that the text holds both letters URL-safe base64 has of its own.
    const QByteArray key =
        QByteArray::fromHex("fbff3e0011223344556677889900aabbccddeeff00112233445566778899fbef");
    const QString text = KeyFingerprint::textOf(key);
    QVERIFY(text.contains(u'-') && text.contains(u'_'));
    QTest::newRow("as written") << text << true;
    QTest::newRow("pasted with spaces and a line end")
        << QStringLiteral("  %1 %2\n").arg(text.left(20), text.mid(20)) << true;
    QTest::newRow("a letter short") << text.chopped(1) << false;
    QTest::newRow("a letter more") << text + u'A' << false;
    QTest::newRow("padded") << text + u'=' << false;
    QTest::newRow("the standard alphabet")
        << QString(text).replace(u'-', u'+').replace(u'_', u'/') << false;
    // The last letter carries two bits that no byte holds: another letter there decodes to the
    // same key, and would be a second spelling of it.
    QString lastChanged = text;
    lastChanged.back() = QChar(lastChanged.back().unicode() + 1);
    QTest::newRow("unused bits set") << lastChanged << false;
    QTest::newRow("a Cyrillic letter") << QString(text).replace(0, 1, QStringLiteral("А")) << false;
    QTest::newRow("the fingerprint instead") << KeyFingerprint::of(key) << false;
    QTest::newRow("empty") << QString() << false;
}

void VaultTest::keyAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QByteArray key =
        QByteArray::fromHex("fbff3e0011223344556677889900aabbccddeeff00112233445566778899fbef");
    QCOMPARE(KeyFingerprint::textOf(key).size(), 43);
    const QByteArray read = KeyFingerprint::publicKeyOf(typed);
    if (accepted)
        QCOMPARE(read, key);
    else
        QVERIFY2(read.isEmpty(), qPrintable(typed));
}

void VaultTest::passwordJudged_data()
{
    using Verdict = PasswordRules::Verdict;
    QTest::addColumn<QString>("password");
    QTest::addColumn<Verdict>("verdict");
    QTest::newRow("seven characters") << QStringLiteral("Ab3$xyz") << Verdict::TooShort;
    QTest::newRow("empty") << QString() << Verdict::TooShort;
    QTest::newRow("digits in a row") << QStringLiteral("12345678") << Verdict::Weak;
    QTest::newRow("the Russian keyboard's row") << QStringLiteral("йцукенгш") << Verdict::Weak;
    QTest::newRow("the alphabet backwards") << QStringLiteral("ЗЖЁЕДГВБА") << Verdict::Weak;
    QTest::newRow("one letter over and over") << QStringLiteral("аааааааааааа") << Verdict::Weak;
    QTest::newRow("a short word in small letters") << QStringLiteral("психолог") << Verdict::Weak;
    // zxcvbn counts each Cyrillic letter as two unknown bytes: these must be seen through.
    QTest::newRow("a Russian word with digits") << QStringLiteral("пароль123") << Verdict::Weak;
    QTest::newRow("the work with a capital and a digit")
        << QStringLiteral("Психолог1") << Verdict::Weak;
    QTest::newRow("a Russian word typed on Latin keys")
        << QStringLiteral("gfhjkm123") << Verdict::Weak;
    QTest::newRow("a word twice") << QStringLiteral("ПарольПароль") << Verdict::Weak;
    QTest::newRow("the program and the year") << QStringLiteral("Velmora2027") << Verdict::Weak;
    QTest::newRow("a keyboard's row with a capital")
        << QStringLiteral("Qwerty123") << Verdict::Weak;
    QTest::newRow("an English word and a digit") << QStringLiteral("password1") << Verdict::Weak;
    QTest::newRow("mixed kinds") << QStringLiteral("Школа№5-кабинет") << Verdict::Good;
    QTest::newRow("a long phrase") << QStringLiteral("зелёная лампа над столом") << Verdict::Good;
    QTest::newRow("a phrase in Latin letters")
        << QStringLiteral("Lilac-over-river-1987") << Verdict::Good;
    QTest::newRow("random characters") << QStringLiteral("x7#Kq!9m") << Verdict::Good;
}

void VaultTest::passwordJudged()
{
    QFETCH(QString, password);
    QFETCH(PasswordRules::Verdict, verdict);
    QCOMPARE(PasswordRules::judge(password), verdict);
    QCOMPARE(PasswordRules::explanation(verdict).isEmpty(),
             verdict == PasswordRules::Verdict::Good);
}

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(VaultTest)
#include "tst_vault.moc"
