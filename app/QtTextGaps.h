#pragma once

#include <QTranslator>

// The texts of Qt's own widgets that Qt's Russian translation (qtbase_ru.qm of Qt 6.4) leaves in
// English. Qt 6 moved the file dialog's type names ("Folder", "Drive"...) into a context of their
// own, QAbstractFileIconProvider, which that translation does not have, so the "Тип" column of
// Qt's save dialog (the one Linux desktops get) said "Folder" for every folder. Installed after
// qtbase_ru, this translator is asked first; every text it does not know goes on to qtbase_ru.
class QtTextGaps : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    // It holds its texts without any file loaded.
    bool isEmpty() const override { return false; }
};
