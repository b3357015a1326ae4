#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>

// Answers the modal dialogs a test expects, in the order they open, from the test's event loop,
// as a user would. A dialog that opens when no answer is left, or that an answer left
// open, is recorded as unexpected and rejected: a window that asks when it should not then
// fails its test instead of hanging it.
class ModalAnswers {
public:
    using Answer = std::function<void(QWidget* dialog)>;

    struct Seen {
        QString className;
        QString title;
        QString text; // a message box's text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    ModalAnswers()
    {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { poll(); });
        m_poll.start(10);
    }

    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    void then(Answer answer) { m_answers.push_back(std::move(answer)); }

    // Clicks one of a message box's standard buttons.
    void thenPress(QMessageBox::StandardButton which)
    {
        then([which](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (QAbstractButton* button = box ? box->button(which) : nullptr)
                button->click();
        });
    }

    // Types `path` into a file dialog's name field and accepts it, as the Save button does.
    void thenChooseFile(const QString& path)
    {
        then([path](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                               : nullptr;
            if (!name)
                return;
            name->setText(path);
            static_cast<QDialog*>(files)->accept(); // what its Save button does
        });
    }

    void thenReject()
    {
        then([](QWidget* dialog) {
            if (auto* modal = qobject_cast<QDialog*>(dialog))
                modal->reject();
        });
    }

    const QList<Seen>& seen() const { return m_seen; }
    // The titles of the dialogs nobody expected, or that stayed open after their answer.
    const QStringList& unexpected() const { return m_unexpected; }
    bool allAnswered() const { return m_answers.empty() && !m_pending; }
    // Every answer given and no dialog open any more. The windows open their dialogs without
    // waiting for them, so a test waits for this (QTRY_VERIFY) before it looks at the outcome.
    bool settled() const { return allAnswered() && !QApplication::activeModalWidget(); }

private:
    void poll()
    {
        if (m_pending)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            m_waitedForActivation = 0;
            m_lastAnswered = nullptr;
            return;
        }
        // Let it become the active window first, so the focus is where a user would find it.
        if (!modal->isActiveWindow() && ++m_waitedForActivation < 100)
            return;
        m_waitedForActivation = 0;

        if (m_lastAnswered == modal && m_answers.empty()) {
            m_unexpected.append(modal->windowTitle() + QStringLiteral(" (left open)"));
            dismiss(modal);
            return;
        }
        m_seen.append(describe(modal));
        if (m_answers.empty()) {
            m_unexpected.append(modal->windowTitle());
            dismiss(modal);
            return;
        }
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        m_lastAnswered = modal;
        // Answered from a fresh call rather than from this timer's slot, so that a dialog the
        // answer itself opens (an overwrite question, say) is polled for and answered in turn.
        m_pending = true;
        QTimer::singleShot(0, &m_poll,
                           [this, dialog = QPointer<QWidget>(modal), answer = std::move(answer)] {
                               m_pending = false;
                               if (dialog)
                                   answer(dialog);
                           });
    }

    static Seen describe(QWidget* modal)
    {
        Seen seen{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(),
                  QString(), QMessageBox::NoIcon};
        if (const auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text();
            seen.icon = box->icon();
        }
        return seen;
    }

    static void dismiss(QWidget* modal)
    {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer m_poll;
    std::deque<Answer> m_answers;
    QList<Seen> m_seen;
    QStringList m_unexpected;
    QPointer<QWidget> m_lastAnswered;
    int m_waitedForActivation = 0;
    bool m_pending = false;
};
