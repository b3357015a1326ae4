/*
 * Shows one journal record at a time in a fixed set of widgets. createControls() builds them once,
 * including every cell of the answers table, and showRecord() only changes their contents, so it
 * has to run second and may rely on each cell being there. The validity marks are worked out from
 * the record's answers and the thresholds at each showing. Without a record the whole widget is
 * emptied and disabled.
 */
#include "ui/journal/ResultDetail.h"

#include "journal/JournalRecord.h"
#include "logic/ItemList.h"
#include "logic/ResultReport.h"
#include "logic/Temperament.h"
#include "ui/WindowLook.h"
#include "ui/journal/AnswerTimes.h"
#include "ui/journal/TemperamentChart.h"
#include "ui/journal/ValidityText.h"

#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

// The thresholds are kept as a copy and the item list as a reference; the questions are read from
// it once, while the table is built.
ResultDetail::ResultDetail(const ItemList& items, const ValidityThresholds& thresholds,
                           QWidget* parent)
    : QWidget(parent)
    , m_items(items)
    , m_thresholds(thresholds)
{
    setObjectName(QStringLiteral("resultDetail"));
    createControls();
    showRecord(std::nullopt);
}

void ResultDetail::createControls()
{
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(QStringLiteral("reportLines"));
    m_report->setReadOnly(true);
    m_report->setFont(WindowLook::arial(13)); // as the results window shows it
    m_report->setAccessibleName(QStringLiteral("Результаты теста"));
    // Without wrapping a long name stays on one line; wrapped, it would push the last report line
    // out of a box that has no vertical scroll bar.
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics(m_report->font());
    // Five lines, the frame and the document's margin on both sides, and 2 pixels to spare. With a
    // line spacing of 20, a frame of 1 and a margin of 4 that is 100 + 2 + 8 + 2 = 112.
    m_report->setFixedHeight(5 * metrics.lineSpacing() + 2 * m_report->frameWidth() +
                             int(2 * m_report->document()->documentMargin()) + 2);

    m_group = new QLabel(this);
    m_group->setObjectName(QStringLiteral("groupLine"));
    // A group's name is shown as it stands, even where it looks like markup.
    m_group->setTextFormat(Qt::PlainText);
    m_group->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    const auto validityLabel = [this](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return label;
    };
    m_validity = validityLabel(QStringLiteral("validityMarks"));
    m_figures = validityLabel(QStringLiteral("validityFigures"));
    m_pauses = validityLabel(QStringLiteral("validityPauses"));

    m_chart = new TemperamentChart(this);
    // A square of its own: the answers below take whatever height is left.
    m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_chart->setFixedHeight(m_chart->sizeHint().height());

    m_temperament = new QLabel(this);
    m_temperament->setObjectName(QStringLiteral("temperamentWords"));
    m_temperament->setWordWrap(true);
    m_temperament->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    m_answers = new QTableWidget(AnswerKey::ItemCount, 4, this);
    m_answers->setObjectName(QStringLiteral("answers"));
    m_answers->setAccessibleName(QStringLiteral("Ответы и время ответа"));
    m_answers->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Вопрос"),
                                          QStringLiteral("Ответ"), QStringLiteral("Время, с")});
    m_answers->verticalHeader()->hide();
    // Row height follows the font too, with 6 pixels over its height, so no row has to be
    // measured.
    m_answers->verticalHeader()->setDefaultSectionSize(m_answers->fontMetrics().height() + 6);
    m_answers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_answers->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab moves on to the next widget instead of walking through the cells.
    m_answers->setTabKeyNavigation(false);
    m_answers->setWordWrap(false);
    // Widths from the font, not from the contents: measuring 57 rows on every change of the
    // result shown would cost more than showing it.
    QHeaderView* header = m_answers->horizontalHeader();
    const QFontMetrics cells = m_answers->fontMetrics();
    // Two average characters and 8 pixels: with characters 7 wide, 22 pixels are added to each
    // fixed column.
    const int padding = 2 * cells.averageCharWidth() + 8;
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(0, cells.horizontalAdvance(QStringLiteral("№ 57")) + padding);
    header->resizeSection(2, cells.horizontalAdvance(QStringLiteral("Ответ")) + padding);
    header->resizeSection(3, cells.horizontalAdvance(QStringLiteral("Время, с")) + padding);
    // The question takes the width the other columns leave. This must follow the call that fixes
    // all sections, which would otherwise override it.
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // Rows count from 0 and questions from 1: row 0 holds question 1 and row 56 question 57.
    for (int row = 0; row < AnswerKey::ItemCount; ++row) {
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignCenter);
        m_answers->setItem(row, 0, number);
        auto* item = new QTableWidgetItem(m_items.item(row + 1));
        // Cells do not wrap, so a question too long for its column can be read whole in the
        // tooltip.
        item->setToolTip(m_items.item(row + 1));
        m_answers->setItem(row, 1, item);
        // The answer and time cells start empty but must exist: showRecord() calls setText() on
        // them without testing for null.
        for (int column = 2; column <= 3; ++column) {
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            m_answers->setItem(row, column, cell);
        }
    }
    m_answers->setMinimumHeight(160);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_report);
    layout->addWidget(m_group);
    layout->addWidget(m_validity);
    layout->addWidget(m_figures);
    layout->addWidget(m_pauses);
    layout->addWidget(m_chart);
    layout->addWidget(m_temperament);
    // Only the table has a stretch factor, so extra height goes to it.
    layout->addWidget(m_answers, 1);
}

void ResultDetail::showRecord(const std::optional<JournalRecord>& record)
{
    // Needed before a new record as well, because its lines are appended to whatever the box
    // holds.
    m_report->clear();
    setEnabled(record.has_value());
    // Every part is emptied or hidden, so nothing of the record shown before stays on view beside
    // the prompt.
    if (!record) {
        m_report->setPlainText(QStringLiteral("Выберите результат в списке."));
        m_group->hide();
        for (QLabel* label : {m_validity, m_figures, m_pauses})
            label->hide();
        m_chart->setScores(std::nullopt);
        m_temperament->clear();
        for (int row = 0; row < AnswerKey::ItemCount; ++row) {
            m_answers->item(row, 2)->setText(QString());
            m_answers->item(row, 3)->setText(QString());
        }
        return;
    }
    // Appended line by line, as the results window fills its own text area.
    for (const QString& line : ResultReport::build(record->name, record->dateLine,
                                                   record->extraversion, record->neuroticism,
                                                   record->lie))
        m_report->appendPlainText(line);
    m_group->setText(QStringLiteral("Группа: ") + record->group);
    m_group->setAccessibleName(m_group->text());
    // An empty group hides the line, which would otherwise show its caption alone.
    m_group->setVisible(!record->group.isEmpty());
    const ValidityMarks validity = ValidityMarks::of(record->answers, record->lie, m_thresholds);
    // A default-constructed set of flags is empty, so this is true as soon as one mark is met.
    const bool marked = validity.marks != ValidityMarks::Marks();
    m_validity->setText((marked ? QStringLiteral("⚠ ") : QString()) +
                        ValidityText::marks(validity) + u'.');
    // The label is reused, so an unmarked record has to reset the palette, or the maroon of a
    // marked one before it would remain. The warning sign tells the two apart without colour.
    if (marked)
        WindowLook::setTextColour(m_validity, WindowLook::Maroon);
    else
        m_validity->setPalette(QPalette());
    m_figures->setText(QStringLiteral("Показатели: ") + ValidityText::figures(validity) + u'.');
    m_pauses->setText(ValidityText::pauses(validity) + u'.');
    // Set after the texts and on every showing, or a screen reader would still read out the
    // previous record's figures.
    for (QLabel* label : {m_validity, m_figures, m_pauses})
        label->setAccessibleName(label->text());
    m_validity->show();
    m_figures->show();
    // Marks and figures appear for every record, the pauses only where there are some.
    m_pauses->setVisible(!validity.pauses.isEmpty());
    m_chart->setScores(TemperamentChart::Scores{record->extraversion, record->neuroticism});
    m_temperament->setText(QStringLiteral("Темперамент. ") +
                           Temperament::description(record->extraversion, record->neuroticism));
    m_temperament->setAccessibleName(m_temperament->text());
    for (int row = 0; row < AnswerKey::ItemCount; ++row) {
        m_answers->item(row, 2)->setText(answerText(record->answers.answeredYes[row]));
        m_answers->item(row, 3)->setText(seconds(record->answers.responseMs[row]));
    }
}
