#pragma once

#include <QString>

// How an answer and its response time are written in the journal window and on paper.
QString answerText(bool yes);   // "Да" or "Нет", the captions of the answer buttons
QString seconds(qint32 ms);     // "2,4": seconds with one decimal, as Russian writes them
