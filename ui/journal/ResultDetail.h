#pragma once

#include <QWidget>

#include <optional>

class ItemList;
class QLabel;
class QPlainTextEdit;
class QTableWidget;
class TemperamentChart;
struct JournalRecord;

// One result in full: the five report lines as the results window showed them, its group, the
// temperament circle and the temperament in words, and the 57 answers with their times.
class ResultDetail : public QWidget {
    Q_OBJECT
public:
    ResultDetail(const ItemList& items, QWidget* parent = nullptr);

    // Nothing selected, for none.
    void showRecord(const std::optional<JournalRecord>& record);

private:
    void createControls();

    const ItemList& m_items;
    QPlainTextEdit* m_report;
    QLabel* m_group;
    QLabel* m_unreliable;
    TemperamentChart* m_chart;
    QLabel* m_temperament;
    QTableWidget* m_answers;
};
