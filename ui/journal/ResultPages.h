#pragma once

#include "logic/ValidityMarks.h"

#include <QList>

class QPagedPaintDevice;
class QPainter;
class QRectF;
struct JournalRecord;

// Results on paper or in a PDF: one A4 page each, with the report lines, the group, the validity
// marks with their figures and the pauses (the marks under `thresholds`), the temperament circle
// and the 57 answers with their times.
namespace ResultPages {

// Sets A4 and margins, then paints one page per record. False when the device could not be
// painted on (a PDF file that cannot be written, say).
bool print(QPagedPaintDevice& device, const QList<JournalRecord>& records,
           const ValidityThresholds& thresholds = {});

void paintPage(QPainter& painter, const QRectF& page, const JournalRecord& record,
               const ValidityThresholds& thresholds = {});

} // namespace ResultPages
