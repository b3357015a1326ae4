/*
 * Checks the item texts built in as a resource, first as raw bytes and then as ItemList hands them
 * out, so that an edit of the text file that adds or loses a line, or brings in a character the
 * report can't encode, fails here.
 */
#include "logic/AnswerKey.h"
#include "logic/ItemList.h"
#include "logic/ReportFile.h"

#include <QFile>
#include <QTest>

// The shipped item texts: the question window shows them as they are.
class ItemListTest : public QObject {
    Q_OBJECT
private slots:
    void shippedFileHasOneItemPerLine();
    void firstItemIsVerbatim();
    void everyItemIsAQuestion();
};

void ItemListTest::shippedFileHasOneItemPerLine()
{
    QFile file(QStringLiteral(":/items.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!bytes.contains('\r'));
    QVERIFY(bytes.endsWith('\n'));
    // The final line feed is cut off first, or split() would add an empty last entry: "a\nb\n"
    // gives two lines this way and three otherwise.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    QCOMPARE(lines.size(), AnswerKey::ItemCount);
    QCOMPARE(ItemList::builtIn().count(), AnswerKey::ItemCount);
}

void ItemListTest::firstItemIsVerbatim()
{
    QCOMPARE(ItemList::builtIn().item(1),
             QStringLiteral("Часто ли Вы испытываете тягу к новым впечатлениям, чтобы отвлечься, "
                            "испытать сильное ощущение?"));
}

void ItemListTest::everyItemIsAQuestion()
{
    const ItemList items = ItemList::builtIn();
    for (int k = 1; k <= items.count(); ++k) {
        const QString& text = items.item(k);
        const QByteArray where = "item " + QByteArray::number(k);
        QVERIFY2(text.size() >= 21 && text.size() <= 141, where);
        QVERIFY2(text.endsWith(u'?'), where);
        // A space at the end already fails the question mark check, so this one catches those at
        // the start.
        QVERIFY2(text.trimmed() == text, where);
        QVERIFY2(ReportFile::canEncode(text), where);
    }
}

QTEST_GUILESS_MAIN(ItemListTest)
#include "tst_itemlist.moc"
