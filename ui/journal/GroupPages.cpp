#include "ui/journal/GroupPages.h"

#include "logic/GroupSummary.h"
#include "logic/Temperament.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/PageText.h"
#include "ui/journal/TemperamentChart.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

// The table's columns: their headings and shares of the page's width.
struct TableColumn {
    QString heading;
    double share;
    Qt::Alignment align;
};

const QList<TableColumn>& tableColumns()
{
    static const QList<TableColumn> columns{
        {QStringLiteral("№"), 0.05, Qt::AlignRight},
        {QStringLiteral("Фамилия Имя Отчество"), 0.34, Qt::AlignLeft},
        {QStringLiteral("Дата"), 0.17, Qt::AlignLeft},
        {QStringLiteral("Э"), 0.06, Qt::AlignHCenter},
        {QStringLiteral("Н"), 0.06, Qt::AlignHCenter},
        {QStringLiteral("И"), 0.06, Qt::AlignHCenter},
        {QStringLiteral("Темперамент"), 0.26, Qt::AlignLeft},
    };
    return columns;
}

void paintTableLine(QPainter& painter, const QRectF& page, double top, double height,
                    const QStringList& cells)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    double left = page.left();
    const double pad = metrics.averageCharWidth() * 0.4;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const TableColumn& column = tableColumns()[i];
        const QRectF cell(left + pad, top, page.width() * column.share - 2 * pad, height);
        painter.drawText(cell, column.align | Qt::AlignVCenter,
                         metrics.elidedText(cells[i], Qt::ElideRight, cell.width()));
        left += page.width() * column.share;
    }
}

QStringList cellsOf(int number, const JournalRow& row)
{
    return {QString::number(number),
            row.name,
            row.finishedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
            QString::number(row.extraversion),
            QString::number(row.neuroticism),
            QString::number(row.lie) +
                (GroupSummary::unreliable(row.lie) ? QStringLiteral("*") : QString()),
            Temperament::summary(row.extraversion, row.neuroticism)};
}

} // namespace

bool GroupPages::print(QPagedPaintDevice& device, const QString& title,
                       const QList<JournalRow>& rows)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 15, 15, 15), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setPen(Qt::black);
    const QRectF page(QPointF(0, 0), QSizeF(device.width(), device.height()));
    const GroupSummary::Summary summary = GroupSummary::summarize(GroupPage::membersOf(rows));
    const double gap = QFontMetricsF(PageText::font(10), &device).lineSpacing() * 0.6;
    double top = page.top();

    top += PageText::paint(painter, page, top, QStringLiteral("Личностный опросник Айзенка (EPI)"),
                           PageText::font(9)) +
           gap * 0.5;
    top += PageText::paint(painter, page, top, title, PageText::font(14, true));
    top +=
        PageText::paint(painter, page, top, GroupPage::countLine(rows), PageText::font(10)) + gap;

    // The circle on the left, the temperaments and the scales beside it.
    const double side = std::min(page.width() * 0.5, page.height() * 0.34);
    const QRectF chart(page.left(), top, side, side);
    QPalette ink;
    ink.setColor(QPalette::WindowText, Qt::black);
    ink.setColor(QPalette::Mid, QColor(200, 200, 200));
    ink.setColor(QPalette::Window, Qt::white);
    const QList<TemperamentChart::Dot> dots = GroupPage::dotsOf(summary);
    const TemperamentChart::Geometry geometry =
        TemperamentChart::geometryIn(chart, dots, PageText::font(9), &device);
    TemperamentChart::paint(painter, chart, dots, PageText::font(9), ink);
    const QRectF beside(chart.right() + gap * 2, top, page.right() - chart.right() - gap * 2, side);
    double right = top;
    right += PageText::paint(painter, beside, right, QStringLiteral("Темпераменты"),
                             PageText::font(10, true));
    right += PageText::paint(painter, beside, right,
                             GroupPage::temperamentLines(summary).join(u'\n'), PageText::font(9)) +
             gap;
    right +=
        PageText::paint(painter, beside, right, QStringLiteral("Шкалы"), PageText::font(10, true));
    PageText::paint(painter, beside, right, GroupPage::scaleLines(summary).join(u'\n'),
                    PageText::font(9));
    top += side + gap * 0.5;

    // The counts the circle had no room for, in words.
    QStringList unplaced;
    for (const TemperamentChart::Geometry::DotMark& mark : geometry.dots) {
        if (mark.dot.count > 1 && !mark.labelled)
            unplaced << QStringLiteral("Э %1, Н %2 — %3")
                            .arg(mark.dot.scores.extraversion)
                            .arg(mark.dot.scores.neuroticism)
                            .arg(mark.dot.count);
    }
    if (!unplaced.isEmpty())
        top += PageText::paint(painter, page, top,
                               QStringLiteral("Не подписаны на круге: ") +
                                   unplaced.join(QStringLiteral("; ")) + u'.',
                               PageText::font(8)) +
               gap * 0.5;
    painter.setPen(QColor(128, 0, 0));
    top += PageText::paint(painter, page, top, GroupPage::unreliableLine(summary),
                           PageText::font(10)) +
           gap;
    painter.setPen(Qt::black);

    // The table: up to FirstPageRows results on this page, closer where they must be.
    QFont cellFont = PageText::font(9);
    double rowHeight = QFontMetricsF(cellFont, &device).lineSpacing() * 1.1;
    const int firstRows = int(std::min<qsizetype>(rows.size(), FirstPageRows));
    const double room = page.bottom() - top;
    if ((firstRows + 1) * rowHeight > room) {
        const double scale = room / ((firstRows + 1) * rowHeight);
        rowHeight *= scale;
        cellFont.setPointSizeF(std::max(5.0, cellFont.pointSizeF() * scale));
    }
    QFont headingFont = cellFont;
    headingFont.setBold(true);
    QStringList headings;
    for (const TableColumn& column : tableColumns())
        headings << column.heading;
    const auto heading = [&] {
        painter.setFont(headingFont);
        paintTableLine(painter, page, top, rowHeight, headings);
        top += rowHeight;
        painter.drawLine(QPointF(page.left(), top), QPointF(page.right(), top));
        painter.setFont(cellFont);
    };
    heading();
    // At least FirstPageRows on the first page; as many as fit on it and on each further page.
    int onPage = 0;
    bool firstPage = true;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool full =
            top + rowHeight > page.bottom() + 0.5 && (!firstPage || onPage >= FirstPageRows);
        if (full) {
            if (!device.newPage())
                return false;
            firstPage = false;
            onPage = 0;
            top = page.top();
            top += PageText::paint(painter, page, top, title + QStringLiteral(" (продолжение)"),
                                   PageText::font(11, true)) +
                   gap * 0.5;
            heading();
        }
        paintTableLine(painter, page, top, rowHeight, cellsOf(int(i + 1), rows[i]));
        top += rowHeight;
        ++onPage;
    }
    if (std::any_of(rows.begin(), rows.end(),
                    [](const JournalRow& row) { return GroupSummary::unreliable(row.lie); }) &&
        top + rowHeight <= page.bottom() + 0.5) {
        painter.setFont(PageText::font(8));
        painter.drawText(QRectF(page.left(), top, page.width(), rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("* недостоверный результат"));
    }
    return painter.end();
}
