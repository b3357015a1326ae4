#include "ui/journal/GroupPages.h"

#include "logic/GroupSummary.h"
#include "logic/Temperament.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/GroupPagesFigures.h"
#include "ui/journal/PageText.h"
#include "ui/journal/TemperamentChart.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>

namespace {

// The table's columns: their headings and shares of the page's width.
struct TableColumn {
    QString heading;
    double share;
    Qt::Alignment align;
};

// The table's columns; the group's, where the page names each result's group, takes its room
// from the name's, the date's and the temperament's.
const QList<TableColumn>& tableColumns(bool withGroups)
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
    static const QList<TableColumn> withGroup{
        {QStringLiteral("№"), 0.05, Qt::AlignRight},
        {QStringLiteral("Фамилия Имя Отчество"), 0.29, Qt::AlignLeft},
        {QStringLiteral("Дата"), 0.16, Qt::AlignLeft},
        {QStringLiteral("Э"), 0.05, Qt::AlignHCenter},
        {QStringLiteral("Н"), 0.05, Qt::AlignHCenter},
        {QStringLiteral("И"), 0.05, Qt::AlignHCenter},
        {QStringLiteral("Темперамент"), 0.22, Qt::AlignLeft},
        {QStringLiteral("Группа"), 0.13, Qt::AlignLeft},
    };
    return withGroups ? withGroup : columns;
}

// One line of the table: the cells of a row's first line, or a name's further lines alone.
void paintTableLine(QPainter& painter, const QRectF& page, double top, double height,
                    const QList<TableColumn>& columns, const QStringList& cells)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    double left = page.left();
    const double pad = metrics.averageCharWidth() * 0.4;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const TableColumn& column = columns[i];
        const QRectF cell(left + pad, top, page.width() * column.share - 2 * pad, height);
        if (!cells[i].isEmpty())
            painter.drawText(cell, column.align | Qt::AlignVCenter,
                             metrics.elidedText(cells[i], Qt::ElideRight, cell.width()));
        left += page.width() * column.share;
    }
}

// The width a column's text may take, in the device's pixels.
double columnWidth(const QRectF& page, const QFont& font, const QPaintDevice* device,
                   const TableColumn& column)
{
    const double pad = QFontMetricsF(font, device).averageCharWidth() * 0.4;
    return page.width() * column.share - 2 * pad;
}

// A name broken into the lines it takes in its column: at spaces and hyphens where it can, and
// anywhere in a word longer than the column, so that the whole name is printed and two long names
// that begin alike still read apart.
QStringList nameLines(const QString& name, const QFont& font, const QPaintDevice* device,
                      double width)
{
    QTextLayout layout(name, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// Above the table, each unreliable result is named in this many characters at most, so that the
// table keeps its room on the first page.
constexpr int NameAbove = 60;

bool markedByValidity(const JournalRow& row)
{
    return row.validity.marks != ValidityMarks::Marks();
}

QStringList cellsOf(int number, const JournalRow& row, bool withGroups)
{
    // Marked by the validity rules, as the screen's table marks it with ⚠: a star by its number.
    QStringList cells{QString::number(number) + (markedByValidity(row) ? QStringLiteral("*")
                                                                       : QString()),
                      row.name,
                      row.finishedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                      QString::number(row.extraversion),
                      QString::number(row.neuroticism),
                      QString::number(row.lie),
                      Temperament::summary(row.extraversion, row.neuroticism)};
    if (withGroups)
        cells << row.group;
    return cells;
}

} // namespace

bool GroupPages::print(QPagedPaintDevice& device, const QString& title,
                       const QList<JournalRow>& rows, bool withGroups,
                       const GroupPagesFigures::Figures* figures)
{
    const QList<TableColumn>& columns = tableColumns(withGroups);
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
    QList<TemperamentChart::Dot> dots = GroupPage::dotsOf(
        summary, figures ? figures->results.markedPlaces() : QList<GroupSummary::Place>());
    if (figures && figures->second)
        dots +=
            GroupPage::dotsOf(GroupSummary::summarize(GroupPage::membersOf(figures->second->rows)),
                              figures->second->markedPlaces(), 1);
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
    right += PageText::paint(painter, beside, right, GroupPage::scaleLines(summary).join(u'\n'),
                             PageText::font(9)) +
             gap;
    // Which points are whose, and what a hollow one means.
    if (figures) {
        if (figures->second) {
            // Each group's mark in its own colour, then its name and count.
            const QFont legendFont = PageText::font(9);
            painter.setFont(legendFont);
            const QFontMetricsF metrics(legendFont, &device);
            double left = beside.left();
            const QList<std::pair<QColor, QString>> parts{
                {TemperamentChart::PointColour, QStringLiteral("●")},
                {Qt::black, QStringLiteral(" %1 (%2),  ").arg(figures->name).arg(rows.size())},
                {TemperamentChart::SecondColour, QStringLiteral("■")},
                {Qt::black, QStringLiteral(" %1 (%2)")
                                .arg(figures->secondName)
                                .arg(figures->second->rows.size())}};
            for (const auto& [colour, text] : parts) {
                painter.setPen(colour);
                painter.drawText(QPointF(left, right + metrics.ascent()), text);
                left += metrics.horizontalAdvance(text);
            }
            painter.setPen(Qt::black);
            right += metrics.lineSpacing() * 1.2;
        }
        PageText::paint(painter, beside, right,
                        QStringLiteral("Незакрашенная точка — результаты с отметками "
                                       "достоверности, наполовину закрашенная — часть из них."),
                        PageText::font(8));
    }
    top += side + gap * 0.5;

    // The counts the circle had no room for, in words.
    if (const QString unplaced = GroupPage::unplacedLine(geometry); !unplaced.isEmpty())
        top += PageText::paint(painter, page, top, unplaced, PageText::font(8)) + gap * 0.5;
    // The unreliable results by name, as many as the screen names, each name kept short: the
    // table below prints every name whole and marks them.
    GroupSummary::Summary named = summary;
    for (GroupSummary::Member& member : named.unreliable) {
        if (member.name.size() > NameAbove)
            member.name = member.name.left(NameAbove - 1).trimmed() + u'…';
    }
    const QString unreliable = GroupPage::unreliableLine(named);
    painter.setPen(QColor(128, 0, 0));
    top += PageText::paint(painter, page, top, unreliable, PageText::font(10)) + gap;
    painter.setPen(Qt::black);

    // The table: full names, wrapped in their column; up to FirstPageRows results on this page,
    // closer where they must be; the rest on further pages. Each page keeps a line at its foot
    // for its number and, where its table shows a mark, what the mark means.
    const QFont footFont = PageText::font(8);
    const double footHeight = QFontMetricsF(footFont, &device).lineSpacing() * 1.6;
    const double tableBottom = page.bottom() - footHeight;
    const QString continued = title + QStringLiteral(" (продолжение)");
    const QFont continuedFont = PageText::font(11, true);
    const double continuedTop = page.top() +
                                QFontMetricsF(continuedFont, &device)
                                    .boundingRect(page, Qt::TextWordWrap, continued)
                                    .height() +
                                gap * 0.5;

    // The names' (and groups') lines at a font size, and the height of a line.
    QFont cellFont = PageText::font(9);
    QList<QStringList> names;
    QList<QStringList> groups;
    double lineHeight = 0;
    const auto measure = [&] {
        lineHeight = QFontMetricsF(cellFont, &device).lineSpacing() * 1.1;
        const double width = columnWidth(page, cellFont, &device, columns[1]);
        const double groupWidth = columnWidth(page, cellFont, &device, columns.last());
        names.clear();
        groups.clear();
        for (const JournalRow& row : rows) {
            names << nameLines(row.name, cellFont, &device, width);
            // A group, where the table has its column, is wrapped likewise: "7Б" and "7Б, осень
            // 2026" must not read alike. A row takes as many lines as the longer of the two.
            groups << (withGroups ? nameLines(row.group, cellFont, &device, groupWidth)
                                  : QStringList());
            const qsizetype lines = std::max(names.last().size(), groups.last().size());
            while (names.last().size() < lines)
                names.last() << QString();
            while (withGroups && groups.last().size() < lines)
                groups.last() << QString();
        }
    };
    const auto firstPageLines = [&] {
        qsizetype lines = 1; // the heading
        for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), FirstPageRows); ++i)
            lines += names[i].size();
        return lines;
    };
    measure();
    // Smaller, a step at a time, until the first FirstPageRows fit on the first page, as their
    // names may wrap differently at each size; not at all where even the smallest would not let
    // them (a name longer than the page, say).
    const auto fitsFirst = [&] { return firstPageLines() * lineHeight <= tableBottom - top; };
    if (!fitsFirst()) {
        const QFont usual = cellFont;
        while (!fitsFirst() && cellFont.pointSizeF() > 5.0) {
            const double scale =
                std::max(0.9, (tableBottom - top) / (firstPageLines() * lineHeight));
            cellFont.setPointSizeF(std::max(5.0, cellFont.pointSizeF() * std::min(scale, 0.98)));
            measure();
        }
        if (!fitsFirst()) {
            cellFont = usual;
            measure();
        }
    }

    // The pages' lines: a row's lines kept together where they fit on a page, a name longer
    // than a whole page run on to the next.
    struct Piece {
        qsizetype row;
        qsizetype firstLine;
        qsizetype lines;
    };
    QList<QList<Piece>> pages{{}};
    double used = top + lineHeight; // below the heading
    // Where what stands above the table leaves it no room for a line on the first page, it
    // begins on the second.
    const bool tableOnFirst = tableBottom - top >= 2 * lineHeight;
    if (!tableOnFirst) {
        pages.append(QList<Piece>());
        used = continuedTop + lineHeight;
    }
    const double fullPage = tableBottom - (continuedTop + lineHeight);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        qsizetype line = 0;
        const qsizetype total = names[i].size();
        while (line < total) {
            const int room = int((tableBottom - used + 0.5) / lineHeight);
            const qsizetype left = total - line;
            const bool wholeFits = left <= room;
            const bool wholeFitsAPage = left * lineHeight <= fullPage;
            if (!wholeFits && (wholeFitsAPage || room <= 0) && !pages.constLast().isEmpty()) {
                pages.append(QList<Piece>());
                used = continuedTop + lineHeight;
                continue;
            }
            const qsizetype taken = std::max<qsizetype>(1, std::min<qsizetype>(left, room));
            pages.last().append({i, line, taken});
            used += taken * lineHeight;
            line += taken;
        }
    }

    // The pages of figures after the table's, counted before any page is painted.
    QList<QList<GroupPagesFigures::Block>> figurePages;
    if (figures)
        figurePages = GroupPagesFigures::pagesOf(
            GroupPagesFigures::blocksOf(*figures, page, &device), tableBottom - page.top());
    const qsizetype pageCount = pages.size() + figurePages.size();

    QFont headingFont = cellFont;
    headingFont.setBold(true);
    QStringList headings;
    for (const TableColumn& column : columns)
        headings << column.heading;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0) {
            if (!device.newPage())
                return false;
            top = page.top();
            PageText::paint(painter, page, top, continued, continuedFont);
            top = continuedTop;
        }
        if (p > 0 || tableOnFirst) {
            painter.setFont(headingFont);
            paintTableLine(painter, page, top, lineHeight, columns, headings);
            top += lineHeight;
            painter.drawLine(QPointF(page.left(), top), QPointF(page.right(), top));
        }
        painter.setFont(cellFont);
        bool marked = false;
        for (const Piece& piece : pages[p]) {
            const JournalRow& row = rows[piece.row];
            for (qsizetype line = piece.firstLine; line < piece.firstLine + piece.lines; ++line) {
                QStringList cells(columns.size());
                if (line == 0) {
                    cells = cellsOf(int(piece.row + 1), row, withGroups);
                    marked = marked || markedByValidity(row);
                }
                cells[1] = names[piece.row][line];
                if (withGroups)
                    cells.last() = groups[piece.row][line];
                paintTableLine(painter, page, top, lineHeight, columns, cells);
                top += lineHeight;
            }
        }
        // The page's foot: what the mark means, where this page shows one, and its number.
        painter.setFont(footFont);
        const QRectF foot(page.left(), page.bottom() - footHeight, page.width(), footHeight);
        if (marked)
            painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom,
                             QStringLiteral("* отмечен правилами достоверности (их доводы — "
                                            "на странице «Достоверность»)"));
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("стр. %1 из %2").arg(p + 1).arg(pageCount));
    }
    for (qsizetype f = 0; f < figurePages.size(); ++f) {
        if (!device.newPage())
            return false;
        top = page.top();
        for (const GroupPagesFigures::Block& block : figurePages[f]) {
            block.paint(painter, top);
            top += block.height;
        }
        painter.setFont(footFont);
        painter.setPen(Qt::black);
        const QRectF foot(page.left(), page.bottom() - footHeight, page.width(), footHeight);
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("стр. %1 из %2").arg(pages.size() + f + 1).arg(pageCount));
    }
    return painter.end();
}
