// The real program's commands on a protected journal: protecting it from the command line, and
// exporting it with the password, from a file or typed at a terminal of the test's own.
#include "../journal/JournalFixtures.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "vault/KeyFingerprint.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

namespace {

const QString password = QStringLiteral("Сирень-над-рекой 1987!");
const QRegularExpression recoveryCode(QStringLiteral("\\b(\\d{5}-){7}\\d{5}\\b"));

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run velmora(const QStringList& arguments)
{
    QProcess process;
    process.setProgram(qEnvironmentVariable("VELMORA_BINARY"));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Runs the program on a terminal of its own, the way a person at a console would: every prompt
// it shows there is answered with the next line of `answers`, or, for an answer that ends in a
// control character (Ctrl+C, Ctrl+D), with its keys as they are, no Enter after them. Everything
// the terminal showed comes back, the exit code (-1 for a program ended by a signal), and whether
// the terminal shows what is typed once the program is gone.
struct TerminalRun {
    int exitCode = -1;
    QByteArray shown;
    bool echoing = false;
};

bool endsInControl(const QByteArray& keys)
{
    return !keys.isEmpty() && quint8(keys.back()) < 0x20;
}

TerminalRun onTerminal(const QStringList& arguments, const QStringList& answers)
{
    const QByteArray program = QFile::encodeName(qEnvironmentVariable("VELMORA_BINARY"));
    std::vector<QByteArray> owned{program};
    for (const QString& argument : arguments)
        owned.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& each : owned)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    TerminalRun run;
    if (child < 0)
        return run;
    int answered = 0;
    char buffer[4096];
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(terminal, &readable);
        timeval wait{0, 100000};
        if (::select(terminal + 1, &readable, nullptr, nullptr, &wait) > 0) {
            const ssize_t read = ::read(terminal, buffer, sizeof buffer);
            if (read <= 0)
                break; // the program has ended and closed its terminal
            run.shown.append(buffer, read);
            // A prompt ends in ": " and waits for its line.
            if (run.shown.endsWith(": ") && answered < answers.size()) {
                QByteArray line = answers.at(answered++).toUtf8();
                if (!endsInControl(line))
                    line += '\n';
                (void)!::write(terminal, line.constData(), size_t(line.size()));
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The terminal's settings outlive the program on its side, for as long as this side is open.
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    termios left{};
    run.echoing = side >= 0 && ::tcgetattr(side, &left) == 0 && (left.c_lflag & ECHO) != 0;
    if (side >= 0)
        ::close(side);
    ::close(terminal);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QStringList namesOf(const QList<JournalRecord>& records)
{
    QStringList names;
    for (const JournalRecord& record : records)
        names << record.name;
    return names;
}

QList<JournalRecord> aClass()
{
    return {sampleRecord(1, QStringLiteral("Ёлкина Дарья Павловна")),
            sampleRecord(2, QStringLiteral("Щукин Пётр Ильич"))};
}

} // namespace

class ProtectCommandTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void protectedWithAPasswordFile();
    void newPasswordRefusedOrWarned_data();
    void newPasswordRefusedOrWarned();
    void exportNeedsTheSecret_data();
    void exportNeedsTheSecret();
    void exportLeavesTheJournalsFilesAlone_data();
    void exportLeavesTheJournalsFilesAlone();
    void typedUnseenAtTheTerminal();
    void leftAtThePrompt_data();
    void leftAtThePrompt();
    void noTerminalNoFile();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("data/journal.sqlite")); }
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ProtectCommandTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    Journal::Opened opened = Journal::open(path());
    QVERIFY(opened.journal->addAll(aClass()).ok());
}

QString ProtectCommandTest::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString file = m_dir->filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(bytes);
    return file;
}

void ProtectCommandTest::protectedWithAPasswordFile()
{
    // Written by an editor on Windows: the line end is not part of the password.
    const QString passwordFile = writeFile(QStringLiteral("pw.txt"), password.toUtf8() + "\r\n");
    const Run run = velmora({"--protect-journal", "--journal-file", path(), "--password-file",
                             passwordFile});
    QCOMPARE(run.exitCode, 0);
    // The code alone on standard output, for whoever sets up many computers to keep.
    QVERIFY2(QRegularExpression(QStringLiteral("^(\\d{5}-){7}\\d{5}\\n$")).match(run.out).hasMatch(),
             qPrintable(run.out));
    QVERIFY(run.err.contains(QStringLiteral("защищён паролем")));
    QCOMPARE(tracesIn(QFileInfo(path()).path(), namesOf(aClass())), QStringList());
    const std::optional<JournalKeys> keys = JournalProtection::keysOf(path());
    QVERIFY(keys);
    // The key's fingerprint, to compare on every computer of the class.
    QVERIFY2(run.err.contains(QStringLiteral("Отпечаток ключа журнала: %1.")
                                  .arg(JournalProtection::fingerprintOf(*keys))),
             qPrintable(run.err));
    // And the key itself, as the administrator pins it on each of them.
    const QRegularExpressionMatch key =
        QRegularExpression(QStringLiteral("Открытый ключ журнала: ([A-Za-z0-9_-]+)\\."))
            .match(run.err);
    QVERIFY2(key.hasMatch(), qPrintable(run.err));
    QCOMPARE(KeyFingerprint::publicKeyOf(key.captured(1)), keys->publicKey());
    QVERIFY(JournalProtection::unlock(*keys, password).keys);
    QVERIFY(JournalProtection::unlock(*keys, run.out.trimmed()).keys);
    // Once protected, the command changes nothing.
    const Run again = velmora({"--protect-journal", "--journal-file", path(), "--password-file",
                               passwordFile});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.err.contains(QStringLiteral("уже защищён")));
    QVERIFY(JournalProtection::unlock(*JournalProtection::keysOf(path()), password).keys);
}

void ProtectCommandTest::newPasswordRefusedOrWarned_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no such file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("too short") << QByteArray("Сад-7\n") << 1 << "не короче";
    QTest::newRow("weak") << QByteArray("12345678\n") << 1 << "легко подобрать";
    QTest::newRow("an empty first line") << QByteArray("\nСирень-над-рекой\n") << 1 << "пусто";
    QTest::newRow("no such file") << QByteArray() << 1 << "не прочитан";
}

void ProtectCommandTest::newPasswordRefusedOrWarned()
{
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const QString passwordFile = file.isEmpty() ? m_dir->filePath(QStringLiteral("absent.txt"))
                                                : writeFile(QStringLiteral("pw.txt"), file);
    const Run run = velmora({"--protect-journal", "--journal-file", path(), "--password-file",
                             passwordFile});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QCOMPARE(JournalProtection::keysOf(path()).has_value(), exitCode == 0);
}

enum class SecretForm { Utf8, Utf8WithMark, Utf16, Windows1251 };
Q_DECLARE_METATYPE(SecretForm)

void ProtectCommandTest::exportNeedsTheSecret_data()
{
    QTest::addColumn<QString>("secret"); // "@code": the recovery code
    QTest::addColumn<SecretForm>("form"); // how the file holds it
    QTest::addColumn<int>("mode");        // the file's
    QTest::addColumn<QString>("says");    // on the error output; empty for nothing
    QTest::addColumn<bool>("written");
    const QString notUtf8 = QStringLiteral("не в кодировке UTF-8");
    QTest::newRow("the password") << password << SecretForm::Utf8 << 0600 << QString() << true;
    QTest::newRow("the recovery code") << "@code" << SecretForm::Utf8 << 0600 << QString() << true;
    QTest::newRow("a wrong password") << QStringLiteral("сирень-над-рекой 1987!")
                                      << SecretForm::Utf8 << 0600 << "Неверный пароль" << false;
    QTest::newRow("Notepad's UTF-8, with a byte-order mark")
        << password << SecretForm::Utf8WithMark << 0600 << QString() << true;
    QTest::newRow("Notepad's Unicode: UTF-16")
        << password << SecretForm::Utf16 << 0600 << "UTF-16" << false;
    QTest::newRow("Notepad's ANSI: Windows-1251")
        << password << SecretForm::Windows1251 << 0600 << notUtf8 << false;
    QTest::newRow("a file others may read: taken, with a warning")
        << password << SecretForm::Utf8 << 0644 << "могут прочитать другие" << true;
}

void ProtectCommandTest::exportNeedsTheSecret()
{
    QFETCH(QString, secret);
    QFETCH(SecretForm, form);
    QFETCH(int, mode);
    QFETCH(QString, says);
    QFETCH(bool, written);
    const QString passwordFile = writeFile(QStringLiteral("pw.txt"), password.toUtf8());
    const Run protect = velmora({"--protect-journal", "--journal-file", path(),
                                 "--password-file", passwordFile});
    QCOMPARE(protect.exitCode, 0);
    const QString line =
        (secret == u"@code" ? protect.out.trimmed() : secret) + QStringLiteral("\r\n");
    QByteArray bytes;
    switch (form) {
    case SecretForm::Utf8:
        bytes = line.toUtf8();
        break;
    case SecretForm::Utf8WithMark:
        bytes = "\xEF\xBB\xBF" + line.toUtf8();
        break;
    case SecretForm::Utf16:
        bytes = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(line);
        break;
    case SecretForm::Windows1251:
        bytes = QStringEncoder("windows-1251")(line);
        break;
    }
    const QString secretFile = writeFile(QStringLiteral("secret.txt"), bytes);
    QVERIFY(::chmod(QFile::encodeName(secretFile).constData(), mode_t(mode)) == 0);
    const QString csv = m_dir->filePath(QStringLiteral("class.csv"));
    const Run run = velmora({"--export-csv", csv, "--plain", "--journal-file", path(),
                             "--password-file", secretFile});
    QCOMPARE(run.exitCode, written ? 0 : 1);
    QCOMPARE(QFileInfo::exists(csv), written);
    if (says.isEmpty())
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    else
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
    if (!written)
        return;
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& name : namesOf(aClass()))
        QVERIFY2(text.contains(name), qPrintable(name));
}

void ProtectCommandTest::exportLeavesTheJournalsFilesAlone_data()
{
    QTest::addColumn<QString>("target"); // in the test's folder
    QTest::addColumn<QString>("says");
    const QString journals = QStringLiteral("файл журнала результатов");
    QTest::newRow("the journal") << "data/journal.sqlite" << journals;
    QTest::newRow("the journal by way of ..") << "data/../data/journal.sqlite" << journals;
    QTest::newRow("its keys") << "data/journal.sqlite-keys" << journals;
    QTest::newRow("a pipe") << "pipe" << QStringLiteral("не обычный файл");
}

// With the password at hand, the export would have written every result in the clear over the
// sealed journal. It is refused before anything is read, and every file stays as it was.
void ProtectCommandTest::exportLeavesTheJournalsFilesAlone()
{
    QFETCH(QString, target);
    QFETCH(QString, says);
    const QString passwordFile = writeFile(QStringLiteral("pw.txt"), password.toUtf8());
    QCOMPARE(
        velmora({"--protect-journal", "--journal-file", path(), "--password-file", passwordFile})
            .exitCode,
        0);
    const QString pipe = m_dir->filePath(QStringLiteral("pipe"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const auto before = folderContents(QFileInfo(path()).path());

    const Run run = velmora({"--export-csv", m_dir->filePath(target), "--journal-file", path(),
                             "--password-file", passwordFile});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QCOMPARE(folderContents(QFileInfo(path()).path()), before);
    struct stat info {};
    QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    QVERIFY(JournalProtection::unlock(*JournalProtection::keysOf(path()), password).keys);
}

// At a console the password is asked for there, twice for a new one, and never shown.
void ProtectCommandTest::typedUnseenAtTheTerminal()
{
    const TerminalRun protect =
        onTerminal({"--protect-journal", "--journal-file", path()}, {password, password});
    QCOMPARE(protect.exitCode, 0);
    const QString shown = QString::fromUtf8(protect.shown);
    QVERIFY2(shown.contains(QStringLiteral("Новый пароль журнала: ")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("Пароль ещё раз: ")));
    QVERIFY2(!shown.contains(password), qPrintable(shown));
    const QRegularExpressionMatch code = recoveryCode.match(shown);
    QVERIFY(code.hasMatch());

    const QString csv = m_dir->filePath(QStringLiteral("class.csv"));
    const TerminalRun exported =
        onTerminal({"--export-csv", csv, "--journal-file", path()}, {code.captured(0)});
    QCOMPARE(exported.exitCode, 0);
    QVERIFY(QFileInfo::exists(csv));
    QVERIFY(!QString::fromUtf8(exported.shown).contains(code.captured(0).mid(6)));

    const TerminalRun mistyped =
        onTerminal({"--protect-journal", "--journal-file",
                    m_dir->filePath(QStringLiteral("other/journal.sqlite"))},
                   {password, password + u'!'});
    QCOMPARE(mistyped.exitCode, 1);
    QVERIFY(QString::fromUtf8(mistyped.shown).contains(QStringLiteral("не совпадают")));
}

// Interrupted or given no line at the prompt, the program leaves the terminal showing what is
// typed, as it found it, and protects nothing.
void ProtectCommandTest::leftAtThePrompt_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("Ctrl+C") << QStringLiteral("\x03") << -1 << QString();
    QTest::newRow("Ctrl+C, part of it typed") << QStringLiteral("Сирень\x03") << -1 << QString();
    QTest::newRow("Ctrl+D") << QStringLiteral("\x04") << 1 << QStringLiteral("не введён");
    QTest::newRow("Ctrl+D, part of it typed: not taken as the password")
        << QStringLiteral("Сирень-над-рекой 1987!\x04\x04") << 1 << QStringLiteral("не введён");
}

void ProtectCommandTest::leftAtThePrompt()
{
    QFETCH(QString, keys);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const TerminalRun run = onTerminal({"--protect-journal", "--journal-file", path()}, {keys});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.echoing);
    QVERIFY2(QString::fromUtf8(run.shown).contains(says), run.shown.constData());
    QVERIFY(!JournalProtection::keysOf(path()));
}

// Started by a service or with no console, the command says what to do instead of waiting.
void ProtectCommandTest::noTerminalNoFile()
{
    QProcess process;
    process.setProgram(qEnvironmentVariable("VELMORA_BINARY"));
    process.setArguments({"--protect-journal", "--journal-file", path()});
    process.setStandardInputFile(QProcess::nullDevice());
    // setsid: a session of its own, with no controlling terminal to open.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(u"--password-file"));
    QVERIFY(!JournalProtection::keysOf(path()));
}

QTEST_GUILESS_MAIN(ProtectCommandTest)
#include "tst_protectcommand.moc"
