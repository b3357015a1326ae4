/*
 * Turns a group's results into printed matter in two steps that paint nothing themselves. blocksOf
 * builds one flat list of blocks, each holding a height worked out beforehand and a closure that
 * paints it at whatever top it is later given; pagesOf then divides that list by the heights
 * alone. The closures run after these functions have returned, so they capture copies of the text,
 * fonts and geometry they use. Heights are measured on the device passed in, so the painter must
 * work on a device with the same metrics, or text would outgrow the space counted for it.
 */
#include "ui/journal/GroupPagesFigures.h"

#include "logic/GroupComparison.h"
#include "logic/ScaleReliability.h"
#include "ui/journal/GroupFigures.h"
#include "ui/journal/PageText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

using GroupPagesFigures::Block;

// A paragraph wrapped in the page's width.
Block paragraph(const QString& text, const QFont& font, const QRectF& page,
                const QPaintDevice* device, const QColor& colour = Qt::black)
{
    // QFontMetricsF takes a non-const device pointer, hence the cast; the device is only measured
    // here.
    const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(device));
    // The rectangle has the page's width and a height no text will reach, so the bounding box
    // gives the full wrapped height. The added 0.4 of a line is the gap below the paragraph.
    const double height =
        metrics.boundingRect(QRectF(0, 0, page.width(), 1e6), Qt::TextWordWrap, text).height() +
        metrics.lineSpacing() * 0.4;
    return {height, false, [text, font, page, colour](QPainter& painter, double top) {
                // The painter is shared with the blocks that follow, and the tables set no pen of
                // their own, so the colour is put back to black afterwards.
                painter.setPen(colour);
                PageText::paint(painter, page, top, text, font);
                painter.setPen(Qt::black);
            }};
}

// A table's heading and each of its rows as blocks of one line, the columns at these shares
// of the width, a marked row shaded.
QList<Block> table(const GroupFigures::Table& figures, const QList<double>& shares,
                   const QRectF& page, const QPaintDevice* device)
{
    const QFont cellFont = PageText::font(8);
    QFont headingFont = cellFont;
    headingFont.setBold(true);
    const double line = QFontMetricsF(cellFont, const_cast<QPaintDevice*>(device)).lineSpacing();
    // Captured by copy in each row's block below, since this function's locals are gone by the
    // time a row is painted.
    const auto paintRow = [shares, page, line](QPainter& painter, double top,
                                               const QStringList& cells, const QFont& font,
                                               bool shaded) {
        if (shaded)
            painter.fillRect(QRectF(page.left(), top, page.width(), line * 1.1),
                             QColor(255, 228, 228));
        painter.setFont(font);
        const QFontMetricsF metrics(font, painter.device());
        const double pad = metrics.averageCharWidth() * 0.4;
        double left = page.left();
        // Stops at the shorter of the two lists: a cell without a share is not drawn, and a share
        // without a cell stays blank.
        for (qsizetype i = 0; i < cells.size() && i < shares.size(); ++i) {
            const QRectF cell(left + pad, top, page.width() * shares[i] - 2 * pad, line * 1.1);
            // A row's height is fixed at 1.1 lines, so long text is cut with an ellipsis rather
            // than wrapped into the next row.
            painter.drawText(cell, (i == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                             metrics.elidedText(cells[i], Qt::ElideRight, cell.width()));
            left += page.width() * shares[i];
        }
    };
    QList<Block> blocks;
    // The heading may take two lines: its words wrap in their column.
    const double headingHeight = line * 2.6;
    blocks.append(
        {headingHeight, false,
         [figures, shares, page, headingFont, line, headingHeight](QPainter& painter, double top) {
             painter.setFont(headingFont);
             double left = page.left();
             for (qsizetype i = 0; i < figures.headings.size() && i < shares.size(); ++i) {
                 const QRectF cell(left + 2, top, page.width() * shares[i] - 4,
                                   headingHeight - line * 0.2);
                 painter.drawText(cell,
                                  Qt::TextWordWrap | Qt::AlignBottom |
                                      (i == 0 ? Qt::AlignLeft : Qt::AlignHCenter),
                                  figures.headings[i]);
                 left += page.width() * shares[i];
             }
             painter.drawLine(QPointF(page.left(), top + headingHeight),
                              QPointF(page.right(), top + headingHeight));
         }});
    for (qsizetype r = 0; r < figures.rows.size(); ++r) {
        const QStringList cells = figures.rows[r];
        // value() yields a default for an index it does not hold, so a row without an entry is
        // left unshaded.
        const bool shaded = figures.marked.value(r);
        blocks.append(
            {line * 1.1, false, [paintRow, cells, cellFont, shaded](QPainter& painter, double top) {
                 paintRow(painter, top, cells, cellFont, shaded);
             }});
    }
    // Space below the table, made a block so that pagesOf counts it like the rest.
    blocks.append({line * 0.8, false, [](QPainter&, double) {}});
    return blocks;
}

} // namespace

// The validity and reliability sections are added whatever the results are; the comparison needs a
// second group. In each call to table the shares add up to 1, one share for each column, so a
// change to a column's width has to be taken from the others.
QList<Block> GroupPagesFigures::blocksOf(const Figures& figures, const QRectF& page,
                                         const QPaintDevice* device)
{
    const QFont heading = PageText::font(12, true);
    const QFont text = PageText::font(9);
    const GroupResults& results = figures.results;
    QList<Block> blocks;
    const auto add = [&blocks](const QList<Block>& more) { blocks += more; };

    // Validity: who is marked and why, and the group with and without them.
    Block title = paragraph(QStringLiteral("Достоверность"), heading, page, device);
    // Set before the block is appended, because the list stores a copy.
    title.newPage = true;
    blocks << title;
    // The number marked is found by subtraction: 30 rows of which 27 are unmarked give 3 of 30.
    const QList<JournalRow> unmarked = results.unmarkedRows();
    blocks << paragraph(
        GroupFigures::markedLine(results.rows.size() - unmarked.size(), results.rows.size()), text,
        page, device);
    const GroupFigures::Table marked = GroupFigures::markedTable(results.rows, results.marks);
    if (!marked.rows.isEmpty())
        add(table(marked, {0.32, 0.16, 0.52}, page, device));
    add(table(GroupFigures::withAndWithoutMarked(
                  GroupSummary::summarize(GroupPage::membersOf(results.rows)),
                  GroupSummary::summarize(GroupPage::membersOf(unmarked))),
              {0.4, 0.3, 0.3}, page, device));

    // The scales' reliability in this group.
    Block reliabilityTitle = paragraph(GroupFigures::ReliabilityHeading, heading, page, device);
    reliabilityTitle.newPage = true;
    blocks << reliabilityTitle;
    // Computed from all the answers, those of marked results included.
    const ScaleReliability reliability = ScaleReliability::of(results.answers);
    if (const QString note = GroupFigures::reliabilityNote(reliability); !note.isEmpty())
        blocks << paragraph(note, text, page, device, QColor(128, 0, 0));
    // The note above is printed whenever there is one, but the two tables only when there are
    // enough results for the figures.
    if (reliability.enough()) {
        add(table(GroupFigures::reliabilityTable(reliability), {0.2, 0.12, 0.12, 0.2, 0.18, 0.18},
                  page, device));
        add(table(GroupFigures::itemTable(reliability), {0.2, 0.12, 0.22, 0.22, 0.24}, page,
                  device));
    }

    // The comparison with the second group.
    if (figures.second) {
        // The two-argument arg() replaces both places in one pass, so a group name that itself
        // contains "%2" is printed as it is.
        Block comparisonTitle = paragraph(
            QStringLiteral("Сравнение групп: %1 и %2").arg(figures.name, figures.secondName),
            heading, page, device);
        comparisonTitle.newPage = true;
        blocks << comparisonTitle;
        add(table(GroupFigures::comparisonTable(
                      GroupComparison::of(GroupPage::membersOf(results.rows),
                                          GroupPage::membersOf(figures.second->rows)),
                      figures.name, figures.secondName),
                  {0.14, 0.15, 0.15, 0.1, 0.15, 0.13, 0.08, 0.1}, page, device));
        blocks << paragraph(GroupFigures::comparisonNote(), text, page, device);
    }
    return blocks;
}

// Fills pages greedily, in order, and never splits or moves a block. With a height of 100, blocks
// of 60 and 30 share a page (90), and a following 20 would make 110, so it starts the next. No
// blocks give no pages.
QList<QList<Block>> GroupPagesFigures::pagesOf(const QList<Block>& blocks, double height)
{
    QList<QList<Block>> pages;
    double used = 0;
    for (const Block& block : blocks) {
        // The test for an empty list comes first so that pages.last() below is valid, and so that
        // a first block asking for a new page leaves no blank one before it. A block that fills
        // the page exactly still fits; one taller than the page is placed at the top of a page and
        // runs over its end.
        if (pages.isEmpty() || block.newPage || used + block.height > height) {
            pages.append(QList<Block>());
            used = 0;
        }
        pages.last() << block;
        used += block.height;
    }
    return pages;
}
