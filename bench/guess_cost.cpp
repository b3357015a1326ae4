// What one guess at the password costs an attacker, memory × passes, with the password's key
// derivation as this program tunes it here (to JournalProtection::derivationTargetMs), against a
// setting like KeePassXC's defaults on the same computer (Argon2id in 64 MiB and 4 lanes, run in 4
// threads, as many passes as take 1 s): both tuned to about the same time, each measured in the
// same run. The reference is derived by libargon2 directly: at 64 MiB it takes far more passes than
// the ceiling a kept key set may ask.
//
//   bench_guess_cost [rounds] [target-ms]     (defaults 5 and the program's own target)
#include "journal/JournalProtection.h"
#include "vault/PasswordKey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <argon2.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const SecureBytes& password()
{
    static const SecureBytes bytes = PasswordKey::passwordBytes(QStringLiteral("Школа№5-кабинет"));
    return bytes;
}

// The median of `rounds` runs of `derive`, in milliseconds; negative where one failed.
double medianMs(const std::function<bool()>& derive, int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!derive())
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The derivation as the program runs it.
std::function<bool()> ourDerivation(const KdfParameters& kdf)
{
    return [kdf] { return !PasswordKey::derive(password(), kdf).isNull(); };
}

// Argon2id as KeePassXC runs it, in as many threads as lanes, with no ceiling on the passes.
std::function<bool()> referenceDerivation(const KdfParameters& kdf)
{
    return [kdf] {
        unsigned char key[PasswordKey::keyBytes];
        return argon2id_hash_raw(uint32_t(kdf.opsLimit), uint32_t(kdf.memLimit / 1024), kdf.lanes,
                                 password().data(), password().size(), kdf.salt.constData(),
                                 size_t(kdf.salt.size()), key, sizeof key) == ARGON2_OK;
    };
}

// As many passes over `memory` in `lanes` as take about `targetMs`: from the time of one pass and
// of two (the first also fills the memory), then once more from the time of the passes found.
KdfParameters tunedLike(quint64 memory, quint32 lanes, int targetMs)
{
    const auto timeOf = [&](quint64 passes) {
        return medianMs(referenceDerivation(PasswordKey::parameters(passes, memory, lanes)), 3);
    };
    const double one = timeOf(1);
    const double eachMore = std::max(timeOf(2) - one, 0.01);
    quint64 passes = quint64(std::max(2.0, 1 + (targetMs - one) / eachMore + 0.5));
    const double found = std::max(timeOf(passes), one + 0.01);
    passes =
        quint64(std::max(1.0, 1 + (targetMs - one) * double(passes - 1) / (found - one) + 0.5));
    return PasswordKey::parameters(passes, memory, lanes);
}

struct Measured {
    KdfParameters kdf;
    double ms = 0;
    double gibPasses() const
    {
        return double(kdf.memLimit) / double(1 << 30) * double(kdf.opsLimit);
    }
};

QString describe(const Measured& m)
{
    return QStringLiteral("%1 passes × %2 MiB, %3 lanes: %4 ms, %5 GiB·passes per guess")
        .arg(m.kdf.opsLimit)
        .arg(m.kdf.memLimit >> 20)
        .arg(m.kdf.lanes)
        .arg(m.ms, 0, 'f', 1)
        .arg(m.gibPasses(), 0, 'f', 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int targetMs =
        argc > 2 ? std::max(50, atoi(argv[2])) : JournalProtection::derivationTargetMs;
    QTextStream out(stdout);

    Measured ours{PasswordKey::tuned(targetMs)};
    Measured keepassxc{tunedLike(quint64(64) << 20, 4, targetMs)};
    // In turns, so that a change in the computer's load falls on both alike.
    std::vector<double> oursTimes, theirTimes;
    for (int i = 0; i < rounds; ++i) {
        oursTimes.push_back(medianMs(ourDerivation(ours.kdf), 1));
        theirTimes.push_back(medianMs(referenceDerivation(keepassxc.kdf), 1));
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(theirTimes.begin(), theirTimes.end());
    ours.ms = oursTimes[oursTimes.size() / 2];
    keepassxc.ms = theirTimes[theirTimes.size() / 2];
    if (ours.ms < 0 || keepassxc.ms < 0) {
        out << "a derivation failed: not enough memory\n";
        return 1;
    }
    out << "target " << targetMs << " ms, " << QThread::idealThreadCount() << " threads here\n";
    out << "Velmora, tuned here: " << describe(ours) << "\n";
    out << "KeePassXC's defaults, tuned here (reference): " << describe(keepassxc) << "\n";
    out << "ratio per guess: " << QString::number(ours.gibPasses() / keepassxc.gibPasses(), 'f', 2)
        << "x\n";
    // The two times differ a little: the same ratio for the same wait.
    out << "ratio per guess for the same wait: "
        << QString::number((ours.gibPasses() / ours.ms) / (keepassxc.gibPasses() / keepassxc.ms),
                           'f', 2)
        << "x\n";
    return 0;
}
