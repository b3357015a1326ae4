#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

// A result of a protected journal as it is kept: what is needed without the journal's key in the
// clear, and its personal content sealed or under the content key (SealedContent).
struct SealedRow {
    qint64 key = 0; // the journal's own row
    QUuid id;
    QDateTime finishedAt; // the testee's local time, carrying its offset from UTC
    QString programVersion;
    QString hostName;
    QByteArray content;
    qint64 changeSeq = 0; // the journal's count of changes at this result's last one
};
