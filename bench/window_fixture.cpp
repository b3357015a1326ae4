// Writes a journal of N results for the journal window's benchmark, through Journal::addAll in
// batches, as the program itself writes them: names from a small list of Russian names, scores
// and answers at random (a fixed seed, so every run makes the same journal), one result every
// three minutes, and exactly ten results named "Ёлкина ...", spread through the journal, for the
// search that matches ten names.
//
// Usage: bench_window_fixture PATH COUNT
#include "journal/Journal.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 || arguments[2].toInt() < 10) {
        std::fprintf(stderr, "usage: bench_window_fixture PATH COUNT (at least 10)\n");
        return 2;
    }
    const QString path = arguments[1];
    const int count = arguments[2].toInt();
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(opened.error.reason()));
        return 1;
    }

    const QStringList surnames{"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов",
                               "Васильев", "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов",
                               "Волков", "Алексеев", "Лебедев", "Семёнов", "Егоров", "Павлов"};
    const QStringList names{"Иван", "Пётр", "Сергей", "Алексей", "Дмитрий", "Андрей", "Михаил"};
    const QStringList patronymics{"Иванович", "Петрович", "Сергеевич", "Алексеевич", "Андреевич"};
    QRandomGenerator random(20261215);
    const QDateTime start(QDate(2020, 9, 1), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    const int everyFound = count / 10;

    QList<JournalRecord> batch;
    constexpr int batchSize = 20000;
    batch.reserve(batchSize);
    for (int i = 0; i < count; ++i) {
        JournalRecord record;
        record.id = QUuid::createUuid();
        record.finishedAt = start.addSecs(qint64(i) * 180);
        record.dateLine = record.finishedAt.date().toString(QStringLiteral("dd.MM.yyyy"));
        if (i % everyFound == everyFound / 2 && i / everyFound < 10)
            record.name = QStringLiteral("Ёлкина Дарья %1").arg(i / everyFound + 1);
        else
            record.name = surnames[random.bounded(int(surnames.size()))] + u' ' +
                          names[random.bounded(int(names.size()))] + u' ' +
                          patronymics[random.bounded(int(patronymics.size()))];
        record.extraversion = random.bounded(25);
        record.neuroticism = random.bounded(25);
        record.lie = random.bounded(10);
        for (int item = 0; item < AnswerKey::ItemCount; ++item) {
            record.answers.answeredYes[item] = random.bounded(2) == 1;
            record.answers.responseMs[item] = 400 + random.bounded(6000);
        }
        record.programVersion = QStringLiteral(VELMORA_VERSION);
        record.hostName = QStringLiteral("lab-07");
        batch.append(record);
        if (batch.size() == batchSize || i == count - 1) {
            const JournalError error = opened.journal->addAll(batch);
            if (!error.ok()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error.reason()));
                return 1;
            }
            batch.clear();
        }
    }
    return 0;
}
