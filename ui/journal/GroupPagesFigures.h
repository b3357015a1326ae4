#pragma once

#include "ui/journal/GroupPage.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QPaintDevice;

// The group's printed pages of figures that rest on the answers, after its table: validity,
// the scales' reliability and, where a second group was chosen, the comparison. Laid out first
// as blocks of known height, so that the pages can be counted before any is painted.
namespace GroupPagesFigures {

struct Figures {
    GroupResults results; // the printed rows' answers and marks, in the rows' order
    QString name;         // the group's short name, for the comparison's headings
    std::optional<GroupResults> second;
    QString secondName;
};

struct Block {
    double height = 0;
    bool newPage = false; // begins a page of its own
    std::function<void(QPainter& painter, double top)> paint;
};

// The blocks of `figures` in the width of `page`, measured on `device`.
QList<Block> blocksOf(const Figures& figures, const QRectF& page, const QPaintDevice* device);

// The blocks on pages of `height`: a block begins a page where it asks to or where it does not
// fit on the page begun.
QList<QList<Block>> pagesOf(const QList<Block>& blocks, double height);

} // namespace GroupPagesFigures
