/*
 * Prints journal records on A4, each on a page of its own, with one painter for the whole run.
 * print() sets up the device and moves from page to page; paintPage() lays out one record from top
 * to bottom, moving `top` down by the height each painted block reports. Text is measured on the
 * painter's device, so the layout holds at any resolution. The temperament circle is the flexible
 * part: it shrinks to leave room for what follows it.
 */
#include "ui/journal/ResultPages.h"

#include "journal/JournalRecord.h"
#include "logic/ResultReport.h"
#include "logic/Temperament.h"
#include "ui/journal/AnswerTimes.h"
#include "ui/journal/PageText.h"
#include "ui/journal/TemperamentChart.h"
#include "ui/journal/ValidityText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPalette>

#include <algorithm>

bool ResultPages::print(QPagedPaintDevice& device, const QList<JournalRecord>& records,
                        const ValidityThresholds& thresholds)
{
    // Set before the painter begins, since that starts the first page. The margins are left, top,
    // right and bottom, which leaves 175 by 267 mm of A4.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 15, 15, 15), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRectF page(QPointF(0, 0), QSizeF(device.width(), device.height()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The painter has already opened the first page, so three records need two new pages.
        if (i > 0 && !device.newPage())
            return false;
        paintPage(painter, page, records[i], thresholds);
    }
    // A failure to finish the output shows only here, so the result of end() is passed on.
    return painter.end();
}

void ResultPages::paintPage(QPainter& painter, const QRectF& page, const JournalRecord& record,
                            const ValidityThresholds& thresholds)
{
    // Paired with restore() at the end, so that one record's pen and font do not carry over to the
    // next page.
    painter.save();
    painter.setPen(Qt::black);
    const double gap = QFontMetricsF(PageText::font(11), painter.device()).lineSpacing() * 0.6;
    double top = page.top();

    top += PageText::paint(painter, page, top, QStringLiteral("Личностный опросник Айзенка (EPI)"),
                           PageText::font(9)) +
           gap;
    const QStringList lines = ResultReport::build(record.name, record.dateLine, record.extraversion,
                                                  record.neuroticism, record.lie);
    // The report's first line becomes the page's title, large and bold; the rest go below it as
    // one block.
    top += PageText::paint(painter, page, top, lines.constFirst(), PageText::font(14, true));
    top += PageText::paint(painter, page, top, lines.mid(1).join(u'\n'), PageText::font(12)) + gap;
    if (!record.group.isEmpty()) {
        const QString group = QStringLiteral("Группа: ") + record.group;
        top += PageText::paint(painter, page, top, group, PageText::font(12)) + gap;
    }
    const ValidityMarks validity = ValidityMarks::of(record.answers, record.lie, thresholds);
    const bool marked = validity.marks != ValidityMarks::Marks();
    if (marked)
        painter.setPen(QColor(128, 0, 0));
    top += PageText::paint(painter, page, top, ValidityText::marks(validity) + u'.',
                           PageText::font(11, marked));
    // Back to black, or the figures after a marked result would be maroon as well.
    painter.setPen(Qt::black);
    QString figures = QStringLiteral("Показатели: ") + ValidityText::figures(validity) + u'.';
    if (!validity.pauses.isEmpty())
        figures += u' ' + ValidityText::pauses(validity) + u'.';
    top += PageText::paint(painter, page, top, figures, PageText::font(10)) + gap;

    // The circle takes a square of most of the page's width, less where the validity figures
    // and pauses took many lines: the temperament and the answers below it must still fit.
    const QString temperament = QStringLiteral("Темперамент. ") +
                                Temperament::description(record.extraversion, record.neuroticism);
    const auto lineOf = [&painter](const QFont& font) {
        return QFontMetricsF(font, painter.device()).lineSpacing();
    };
    // Measured with the font and width it is painted with later, because the circle above it needs
    // to know the height first.
    const double temperamentHeight =
        QFontMetricsF(PageText::font(11), painter.device())
            .boundingRect(QRectF(0, 0, page.width(), page.height()), Qt::TextWordWrap, temperament)
            .height();
    // Rounded up: 57 answers give 59 / 3 = 19 rows, the same as perColumn further down.
    const int answerRows = (AnswerKey::ItemCount + 2) / 3;
    // Adds up the gaps and fonts of everything painted after the circle. A change to one of those
    // blocks has to be made here too, or the answers may run off the page.
    const double below = gap * 0.5 + temperamentHeight + gap + lineOf(PageText::font(10, true)) +
                         gap * 0.3 + answerRows * lineOf(PageText::font(9));
    // The smallest limit wins. On 175 by 267 mm the first two are 126 and about 112 mm; with 110
    // mm used above and 110 needed below, only 47 are left, and the circle gets those.
    const double side =
        std::min({page.width() * 0.72, page.height() * 0.42, page.bottom() - top - below});
    const QRectF chart(page.left() + (page.width() - side) / 2, top, side, side);
    // Text and grey lines get fixed colours, so that a dark screen theme does not reach the paper.
    QPalette ink;
    ink.setColor(QPalette::WindowText, Qt::black);
    ink.setColor(QPalette::Mid, QColor(200, 200, 200));
    TemperamentChart::paint(painter, chart,
                            TemperamentChart::Scores{record.extraversion, record.neuroticism},
                            PageText::font(10), ink);
    top += side + gap * 0.5;
    top += PageText::paint(painter, page, top, temperament, PageText::font(11)) + gap;

    // The answers in three columns, in item order down each column.
    top +=
        PageText::paint(painter, page, top, QStringLiteral("Ответы (номер вопроса, ответ, время):"),
                        PageText::font(10, true)) +
        gap * 0.3;
    const QFont small = PageText::font(9);
    painter.setFont(small);
    const double rowHeight = QFontMetricsF(small, painter.device()).lineSpacing();
    constexpr int columns = 3;
    const int perColumn = (AnswerKey::ItemCount + columns - 1) / columns;
    const double columnWidth = page.width() / columns;
    for (int item = 0; item < AnswerKey::ItemCount; ++item) {
        // Whole division picks the column and the remainder the row: question 20 is item 19,
        // column 1, row 0; question 57 is item 56, column 2, row 18.
        const double x = page.left() + (item / perColumn) * columnWidth;
        const double y = top + (item % perColumn) * rowHeight;
        const QRectF cell(x, y, columnWidth, rowHeight);
        // The number is right-aligned and ends at 38% of the column, so one and two digits line up
        // at the full stop; the answer starts at 42% and the time at 58%.
        painter.drawText(cell.adjusted(0, 0, -columnWidth * 0.62, 0),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1.").arg(item + 1));
        painter.drawText(cell.adjusted(columnWidth * 0.42, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         answerText(record.answers.answeredYes[item]));
        painter.drawText(cell.adjusted(columnWidth * 0.58, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         seconds(record.answers.responseMs[item]) + QStringLiteral(" с"));
    }
    painter.restore();
}
