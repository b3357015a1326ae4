// What Qt's own widgets show is Russian once the program's translations are loaded, whatever
// the system's language, also where Qt's Russian translation lacks the text: the save dialog's
// "Тип" column names a folder "Папка", not "Folder", and a report "Текстовый документ".
#include "app/RunSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class TestQtTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        loadRussianTranslation(m_russian);
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("Класс 7Б")));
        QFile report(QDir(m_folder.path()).filePath(QStringLiteral("Жуков Иван.txt")));
        QVERIFY(report.open(QIODevice::WriteOnly));
        QVERIFY(report.write("\xc6\xf3\xea\xee\xe2 \xc8\xe2\xe0\xed\r\n") > 0);
    }

    void saveDialogColumns_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a folder's type") << QStringLiteral("Класс 7Б") << 2 << "Папка";
        QTest::newRow("the root's type") << QStringLiteral("/") << 2 << "Диск";
        // From the system's MIME database, in the default locale's language.
        QTest::newRow("a report's type")
            << QStringLiteral("Жуков Иван.txt") << 2 << "Текстовый документ";
    }

    // Qt's own save dialog, as Linux desktops without a portal show it.
    void saveDialogColumns()
    {
        QFETCH(QString, path);
        QFETCH(int, column);
        QFETCH(QString, shown);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(m_folder.path());
        dialog.show();
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        const QModelIndex index = model->index(QDir(m_folder.path()).absoluteFilePath(path));
        QVERIFY(index.isValid());
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Тип"));
        QCOMPARE(model->data(index.siblingAtColumn(column)).toString(), shown);
    }

private:
    QTranslator m_russian;
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
