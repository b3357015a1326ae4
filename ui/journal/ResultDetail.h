#pragma once

#include "logic/ValidityMarks.h"

#include <QWidget>

#include <optional>

class ItemList;
class QLabel;
class QPlainTextEdit;
class QTableWidget;
class TemperamentChart;
struct JournalRecord;

// One result in full: the five report lines as the results window showed them, its group, its
// validity marks with their figures and its pauses, the temperament circle and the temperament in
// words, and the 57 answers with their times.
class ResultDetail : public QWidget {
    Q_OBJECT
public:
    explicit ResultDetail(const ItemList& items, const ValidityThresholds& thresholds = {},
                          QWidget* parent = nullptr);

    // Nothing selected, for none.
    void showRecord(const std::optional<JournalRecord>& record);

private:
    void createControls();

    const ItemList& m_items;
    const ValidityThresholds m_thresholds;
    QPlainTextEdit* m_report;
    QLabel* m_group;
    QLabel* m_validity; // the marks met, or that there are none
    QLabel* m_figures;
    QLabel* m_pauses;
    TemperamentChart* m_chart;
    QLabel* m_temperament;
    QTableWidget* m_answers;
};
