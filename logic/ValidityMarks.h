#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AnswerSheet;

// The rules that say a protocol may not be worth interpreting. The defaults are the program's;
// the settings may give others.
struct ValidityThresholds {
    qint32 fastMs = 1000;    // an answer quicker than this cannot have been read
    int fastAnswers = 15;    // this many quick answers mark the protocol
    int sameAnswerRun = 15;  // so many equal answers in a row mark it
    int yesAtLeast = 52;     // so many "Да" or more mark it…
    int yesAtMost = 5;       // …and so few or fewer
    int sincerity = 7;       // a lie score from this on makes the result unreliable
    qint32 pauseMs = 120000; // an answer that took longer is named as a pause, and marks nothing
};

// One answer that took longer than the pause threshold.
struct ValidityPause {
    int item = 0; // 1 to 57
    qint32 ms = 0;
};

// What one result's answers, times and sincerity score say about whether the testee really
// answered: the figures, the marks they meet, and each in words.
//
// A result kept before response times were recorded holds 0 for every time. A time of 0 or
// less is taken as not recorded: the speed figures (quick answers, median, pauses) are made
// from the recorded times alone, and a result with none has no speed figures and cannot be
// marked too fast.
struct ValidityMarks {
    enum Mark {
        TooFast = 0x1,      // at least `fastAnswers` answers quicker than `fastMs`
        SameAnswer = 0x2,   // a run of at least `sameAnswerRun` equal answers
        YesOrNoToAll = 0x4, // "Да" at least `yesAtLeast` times or at most `yesAtMost` times
        Lie = 0x8,          // a sincerity score of at least `sincerity`
    };
    Q_DECLARE_FLAGS(Marks, Mark)

    int timedAnswers = 0; // answers with a recorded time; 0: no speed figures
    int fastAnswers = 0;
    std::optional<double> medianMs; // none without recorded times
    int longestRun = 0;
    bool longestRunYes = false; // the answer repeated in that run (the first such run)
    int yesCount = 0;
    double yesShare = 0; // yesCount / 57
    int lie = 0;
    QList<ValidityPause> pauses; // in item order
    Marks marks;
    ValidityThresholds thresholds;

    static ValidityMarks of(const AnswerSheet& answers, int lie,
                            const ValidityThresholds& thresholds = {});

    // The one rule for an unreliable sincerity score.
    static bool unreliableLie(int lie, const ValidityThresholds& thresholds = {})
    {
        return lie >= thresholds.sincerity;
    }

    // Each figure in words, whether or not it meets its rule:
    // "14 ответов из 57 быстрее 1 с, медиана 0,8 с" ("время ответов не записано" without times),
    QString speedText() const;
    // "17 ответов «Да» подряд",
    QString runText() const;
    // "54 ответа «Да» из 57",
    QString yesText() const;
    // "искренность 7 из 9",
    QString lieText() const;
    // "пауза 3 мин на вопросе 31", the minutes rounded to the nearest.
    static QString pauseText(const ValidityPause& pause);

    // The words of each mark met, in the order of the marks above; empty for an unmarked result.
    QStringList reasons() const;
    // The pauses in words, in item order.
    QStringList pauseTexts() const;

    // The marks met in a word each, for a list's cell or a spreadsheet's: "быстро, серия",
    // in the order of the marks above; empty for an unmarked result.
    static QString shortText(Marks marks);
    // An order of results by their marks: unmarked first, then by how many marks they meet,
    // then by which.
    static int rank(Marks marks);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ValidityMarks::Marks)
