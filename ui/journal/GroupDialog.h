#pragma once

#include <QDialog>

class QComboBox;
class QLabel;

// Asks for a group's name: typed, or chosen among the groups there are. A name that cannot be a
// group's is refused in the dialog itself, which says why and stays open.
class GroupDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose {
        CurrentGroup,    // the group results kept on this computer receive; none may be chosen
        SelectedResults, // the group the results selected go to
    };

    // `shown` is the name the field starts with; `groups` are offered to choose from.
    GroupDialog(Purpose purpose, const QString& prompt, const QString& shown,
                const QStringList& groups, QWidget* parent);

    QString typed() const;

    void accept() override;

signals:
    // The dialog was accepted with this name, as the journal keeps it; empty for none. A name
    // that differs from one of the groups offered in letter case alone is that group's.
    void groupChosen(const QString& group);

private:
    void refuse(const QString& why);

    const Purpose m_purpose;
    const QStringList m_groups;
    QComboBox* m_name;
    QLabel* m_problem;
};
