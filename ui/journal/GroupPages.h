#pragma once

#include "journal/JournalRow.h"

#include <QList>
#include <QString>

class QPagedPaintDevice;

namespace GroupPagesFigures {
struct Figures;
}

// A group on paper or in a PDF, on A4: the title, the group on the temperament circle, the count
// and share of each temperament, E, N and L as mean, standard deviation, minimum and maximum, the
// unreliable results by name, and the table of names with their scores and temperament (and their
// group, where asked: a page of results from more than one group). Up to
// FirstPageRows results fit the first page, its table's lines made closer where they must; more
// continue on further pages, each with the table's heading. Names are printed whole, wrapped in
// their column (a name longer than a page runs on to the next). Every page is numbered
// "стр. N из M" at its foot, beside "* недостоверный результат" where its table shows the mark.
// Given the results' answers, the circle draws the marked results hollow (and a second group
// beside the first, with a legend), and pages of validity, the scales' reliability and the
// comparison follow the table.
namespace GroupPages {

inline constexpr int FirstPageRows = 40;

// Sets A4 and margins, then paints the pages, the results in the order given. False when the
// device could not be painted on (a PDF file that cannot be written, say).
bool print(QPagedPaintDevice& device, const QString& title, const QList<JournalRow>& rows,
           bool withGroups = false, const GroupPagesFigures::Figures* figures = nullptr);

} // namespace GroupPages
