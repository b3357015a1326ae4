// What the journal's keys cost on this computer, each beside its reference in the same run:
// deriving the password's key with the parameters tuned here against libsodium's "moderate"
// limits, and opening one sealed record against opening it under the journal's content key, the
// form a protected journal keeps what has been opened once.
//
//   bench_vault_costs [rounds]     (default 3 for the derivations; the records many times more)
#include "journal/JournalProtection.h"
#include "journal/SealedContent.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"
#include "vault/Sealing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sodium.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The median of `rounds` runs of `work`, in milliseconds.
double medianMs(int rounds, const std::function<void()>& work)
{
    // Each run is timed by itself, so one slow run shifts the sorted order but not the middle
    // much. The result is the element at size / 2: index 1 of 3 runs, and for an even count the
    // upper of the two middle ones, index 2 of 4. At least one round is needed, or that index
    // would lie outside an empty vector.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

JournalRecord sample()
{
    JournalRecord record;
    record.id = QUuid::createUuid();
    record.finishedAt = QDateTime::currentDateTime();
    record.name = QStringLiteral("Константинопольская Александра Владимировна");
    record.dateLine = QStringLiteral("16.12.2026");
    record.extraversion = 15;
    record.neuroticism = 9;
    record.lie = 3;
    record.group = QStringLiteral("7Б");
    // Answers alternate from yes and times rise evenly: item 0 is yes at 1500 ms, item 1 no at
    // 1537 ms, item 2 yes at 1574 ms.
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        record.answers.answeredYes[i] = i % 2 == 0;
        record.answers.responseMs[i] = 1500 + 37 * i;
    }
    return record;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number; raising it to 1 keeps medianMs from indexing an
    // empty vector.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTextStream out(stdout);
    const SecureBytes password = PasswordKey::passwordBytes(QStringLiteral("Школа№5-кабинет"));

    const KdfParameters tuned = PasswordKey::tuned(JournalProtection::derivationTargetMs);
    const KdfParameters moderate =
        PasswordKey::parameters(crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE);
    const double tunedMs = medianMs(rounds, [&] { PasswordKey::derive(password, tuned); });
    const double moderateMs = medianMs(rounds, [&] { PasswordKey::derive(password, moderate); });
    // The shift by 20 turns bytes into MiB: 268435456 becomes 256.
    out << "Argon2id, tuned here (" << tuned.opsLimit << " passes, " << (tuned.memLimit >> 20)
        << " MiB, " << tuned.lanes << " lanes): " << QString::number(tunedMs, 'f', 1) << " ms\n";
    out << "Argon2id, libsodium's moderate limits in its one lane (reference): "
        << QString::number(moderateMs, 'f', 1) << " ms\n";
    out << "ratio: " << QString::number(tunedMs / moderateMs, 'f', 2) << "x\n";

    const std::shared_ptr<const OpenedKeys> keys = OpenedKeys::of(Sealing::newKeyPair());
    const JournalRecord record = sample();
    // Both forms are made from the same record and key pair, so the ratio below compares the ways
    // of opening and not the contents.
    const QByteArray sealed = SealedContent::seal(record, keys->publicKey());
    const QByteArray encrypted = SealedContent::encrypt(record, *keys);
    constexpr int records = 2000;
    // The returned closure refers to the caller's byte array without copying it, so pass a named
    // array that outlives the timing; a temporary would dangle.
    const auto openEach = [&](const QByteArray& stored) {
        return [&] {
            JournalRecord opened;
            opened.id = record.id;
            opened.finishedAt = record.finishedAt;
            for (int i = 0; i < records; ++i)
                SealedContent::open(stored, *keys, &opened);
        };
    };
    // With the default 3 rounds this takes 15 timings of 2000 openings each.
    const double sealedMs = medianMs(rounds * 5, openEach(sealed));
    const double symmetricMs = medianMs(rounds * 5, openEach(encrypted));
    SealedContent::Summary summary;
    const double summaryMs = medianMs(rounds * 5, [&] {
        // Built once per timed run, so its cost is spread over the 2000 records.
        const SealedContent::Outside outside = SealedContent::Outside::of(record);
        for (int i = 0; i < records; ++i)
            SealedContent::openSummary(encrypted, *keys, outside, &summary);
    });
    // Milliseconds for the whole batch become microseconds per record: 100 ms over 2000 records
    // prints as 50.0 us.
    out << "one sealed record opened: " << QString::number(sealedMs * 1000 / records, 'f', 1)
        << " us\n";
    out << "one record opened under the content key (reference): "
        << QString::number(symmetricMs * 1000 / records, 'f', 1) << " us\n";
    out << "ratio: " << QString::number(sealedMs / symmetricMs, 'f', 1) << "x\n";
    out << "what the list shows of one record, under the content key: "
        << QString::number(summaryMs * 1000 / records, 'f', 2) << " us\n";
    return 0;
}
