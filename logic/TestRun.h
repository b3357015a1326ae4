#pragma once

#include <QString>
#include <QStringView>

// The state of the one test taken per program run. It starts at item 1 with all scores 0
// and is never reset.
struct TTestRun {
    qint32 LieScore = 0;
    qint32 ExtraversionScore = 0;
    qint32 NeuroticismScore = 0;
    qint32 QuestionNo = 1; // the item shown; one past the last item once the test is finished

    // Scores the current item against the key by the caption of the pressed answer button,
    // then moves on to the next item. A caption that is neither answer scores nothing.
    void recordAnswer(QStringView caption);

    bool isFinished() const;

    // "1/57" ... "57/57".
    QString progressCaption() const;
};
