#pragma once

#include <QValidator>

#include <functional>

// Keeps out of the name field what typing could not put there, whichever way it arrives
// (pasted, dropped, from an input method): refused characters are dropped from the text.
class NameValidator : public QValidator {
    Q_OBJECT
public:
    NameValidator(std::function<void()> onRefused, QObject* parent);

    State validate(QString& input, int& pos) const override;

private:
    std::function<void()> m_onRefused;
};
