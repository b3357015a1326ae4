/*
 * Carries a test forward one answer at a time: each adds a point to one scale at most, and the
 * item number rises until it passes AnswerKey::ItemCount.
 */
#include "logic/TestRun.h"

#include "logic/AnswerKey.h"

void TTestRun::recordAnswer(QStringView caption)
{
    // Looked up before QuestionNo moves on, as the caption answers the item still shown.
    if (const auto scale = AnswerKey::scaleScoredBy(QuestionNo, caption)) {
        switch (*scale) {
        case Scale::Extraversion:
            ++ExtraversionScore;
            break;
        case Scale::Neuroticism:
            ++NeuroticismScore;
            break;
        case Scale::Lie:
            ++LieScore;
            break;
        }
    }
    ++QuestionNo;
}

bool TTestRun::isFinished() const
{
    return QuestionNo > AnswerKey::ItemCount;
}

QString TTestRun::progressCaption() const
{
    return QString::number(QuestionNo) + u'/' + QString::number(AnswerKey::ItemCount);
}
