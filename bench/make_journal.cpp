// Makes a results journal of N records for the benchmarks, as years of testing in a few computer
// rooms would leave it: Russian names in all three parts, tests on school days between 8:00 and
// 17:00 over four years up to last summer, answers that vary from testee to testee, the scores
// the key gives for them, response times of a few seconds, and a saved report for most.
// Written through the journal itself, in large transactions.
//
// Usage: bench_make_journal PATH COUNT [SEED]
#include "journal/Journal.h"
#include "logic/AnswerKey.h"
#include "logic/ResultReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <array>
#include <random>

namespace {


// Surnames whose feminine form adds "а"; first names and patronymics by sex.
constexpr std::array<QStringView, 40> surnames{
    u"Иванов", u"Смирнов", u"Кузнецов", u"Попов", u"Васильев", u"Петров", u"Соколов",
    u"Михайлов", u"Новиков", u"Фёдоров", u"Морозов", u"Волков", u"Алексеев", u"Лебедев",
    u"Семёнов", u"Егоров", u"Павлов", u"Козлов", u"Степанов", u"Николаев", u"Орлов", u"Андреев",
    u"Макаров", u"Никитин", u"Захаров", u"Зайцев", u"Соловьёв", u"Борисов", u"Яковлев",
    u"Григорьев", u"Романов", u"Воробьёв", u"Сергеев", u"Кузьмин", u"Фролов", u"Александров",
    u"Дмитриев", u"Королёв", u"Гусев", u"Киселёв"};
constexpr std::array<QStringView, 24> menNames{
    u"Александр", u"Дмитрий", u"Максим", u"Сергей", u"Андрей", u"Алексей", u"Артём", u"Илья",
    u"Кирилл", u"Михаил", u"Никита", u"Матвей", u"Роман", u"Егор", u"Арсений", u"Иван",
    u"Денис", u"Евгений", u"Даниил", u"Тимофей", u"Владислав", u"Игорь", u"Владимир", u"Павел"};
constexpr std::array<QStringView, 24> womenNames{
    u"Анастасия", u"Мария", u"Дарья", u"Анна", u"Елизавета", u"Полина", u"Виктория",
    u"Екатерина", u"Софья", u"Александра", u"Ксения", u"Алиса", u"Вероника", u"Арина",
    u"Варвара", u"Валерия", u"Ульяна", u"Юлия", u"Ольга", u"Татьяна", u"Наталья", u"Елена",
    u"Светлана", u"Ирина"};
constexpr std::array<std::pair<QStringView, QStringView>, 16> patronymics{{
    {u"Александрович", u"Александровна"}, {u"Дмитриевич", u"Дмитриевна"},
    {u"Сергеевич", u"Сергеевна"},         {u"Андреевич", u"Андреевна"},
    {u"Алексеевич", u"Алексеевна"},       {u"Михайлович", u"Михайловна"},
    {u"Иванович", u"Ивановна"},           {u"Владимирович", u"Владимировна"},
    {u"Николаевич", u"Николаевна"},       {u"Петрович", u"Петровна"},
    {u"Юрьевич", u"Юрьевна"},             {u"Викторович", u"Викторовна"},
    {u"Олегович", u"Олеговна"},           {u"Игоревич", u"Игоревна"},
    {u"Евгеньевич", u"Евгеньевна"},       {u"Павлович", u"Павловна"},
}};

template <typename List>
QStringView pick(const List& list, std::mt19937_64& random)
{
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

QString nameOf(std::mt19937_64& random)
{
    const bool woman = std::bernoulli_distribution(0.55)(random);
    QString name = pick(surnames, random).toString();
    if (woman)
        name += u'а';
    name += u' ';
    name += woman ? pick(womenNames, random) : pick(menNames, random);
    // Some are typed with the first name only.
    if (std::bernoulli_distribution(0.8)(random)) {
        const auto& patronymic = patronymics[std::uniform_int_distribution<std::size_t>(
            0, patronymics.size() - 1)(random)];
        name += u' ';
        name += woman ? patronymic.second : patronymic.first;
    }
    return name;
}

// The next school day at or after `day`.
QDate schoolDay(QDate day)
{
    while (day.dayOfWeek() > 5 || day.month() == 7 || day.month() == 8)
        day = day.addDays(1);
    return day;
}

JournalRecord makeRecord(std::mt19937_64& random, const QDateTime& finishedAt)
{
    JournalRecord record;
    record.id = QUuid::createUuid();
    record.finishedAt = finishedAt;
    record.dateLine = ResultReport::dateLine(finishedAt.date());
    record.name = nameOf(random);
    // Each testee leans one way: some say "Да" to most items, some to few.
    const double yes = std::uniform_real_distribution<double>(0.25, 0.75)(random);
    std::lognormal_distribution<double> seconds(1.0, 0.55);
    for (int item = 1; item <= AnswerKey::ItemCount; ++item) {
        const bool answeredYes = std::bernoulli_distribution(yes)(random);
        record.answers.answeredYes[item - 1] = answeredYes;
        record.answers.responseMs[item - 1] = 400 + qint32(1000 * seconds(random));
        const auto scale =
            AnswerKey::scaleScoredBy(item, answeredYes ? AnswerKey::Yes : AnswerKey::No);
        if (scale == Scale::Extraversion)
            ++record.extraversion;
        else if (scale == Scale::Neuroticism)
            ++record.neuroticism;
        else if (scale == Scale::Lie)
            ++record.lie;
    }
    record.programVersion = QStringLiteral("1.0.0");
    record.hostName = QStringLiteral("kab-%1").arg(std::uniform_int_distribution<int>(1, 12)(random));
    if (std::bernoulli_distribution(0.7)(random))
        record.reportPath = QStringLiteral("/home/psy/Документы/Результаты/%1.txt").arg(record.name);
    return record;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream out(stdout);
    bool countOk = false;
    const qint64 count = arguments.size() >= 3 ? arguments[2].toLongLong(&countOk) : 0;
    if (!countOk || count <= 0) {
        QTextStream(stderr) << "usage: bench_make_journal PATH COUNT [SEED]\n";
        return 2;
    }
    std::mt19937_64 random(arguments.size() > 3 ? arguments[3].toULongLong() : 20260901);

    Journal::Opened opened = Journal::open(arguments[1]);
    if (!opened.journal) {
        QTextStream(stderr) << "bench_make_journal: " << opened.error.reason() << '\n';
        return 1;
    }
    // Four years of school days up to the last one before the summer; the tests of a day are
    // spread from 8:00 to 17:00, Moscow time.
    const QDate firstDay(2022, 9, 1);
    const QDate lastDay(2026, 6, 30);
    int schoolDays = 0;
    for (QDate day = schoolDay(firstDay); day <= lastDay; day = schoolDay(day.addDays(1)))
        ++schoolDays;
    const double perDay = double(count) / schoolDays;
    const qint64 workingMs = 9LL * 3600 * 1000;

    QElapsedTimer timer;
    timer.start();
    constexpr int batch = 20000;
    QList<JournalRecord> records;
    records.reserve(batch);
    QDate day = schoolDay(firstDay);
    double dueByEndOfDay = perDay;
    qint64 written = 0;
    for (qint64 i = 0; i < count; ++i) {
        while (double(i) >= dueByEndOfDay && day < lastDay) {
            day = schoolDay(day.addDays(1));
            dueByEndOfDay += perDay;
        }
        const double dayFraction = 1.0 - (dueByEndOfDay - double(i)) / perDay;
        const QDateTime start(day, QTime(8, 0), Qt::OffsetFromUTC, 3 * 3600);
        records.append(makeRecord(random, start.addMSecs(qint64(dayFraction * workingMs))));
        if (records.size() == batch || i == count - 1) {
            if (const JournalError error = opened.journal->addAll(records); !error.ok()) {
                QTextStream(stderr) << "bench_make_journal: " << error.reason() << '\n';
                return 1;
            }
            written += records.size();
            records.clear();
            out << "\r" << written << " records" << Qt::flush;
        }
    }
    opened.journal.reset();
    out << "\n"
        << count << " records in " << timer.elapsed() / 1000.0 << " s, "
        << QFileInfo(arguments[1]).size() / (1024 * 1024) << " MiB\n";
    return 0;
}
