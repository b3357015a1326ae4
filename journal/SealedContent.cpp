#include "journal/SealedContent.h"

#include "vault/KeyWrap.h"
#include "vault/OpenedKeys.h"
#include "vault/Sealing.h"

#include <QtEndian>

#include <sodium.h>

#include <limits>

namespace SealedContent {

namespace {

// The layout: its version; the id's 16 bytes, the finishing moment (milliseconds, 8 bytes,
// little-endian), the offset from UTC (seconds, 4 bytes, little-endian), the computer's name and
// the program's version, which bind the content to its record's clear columns; the three scores,
// a byte each; the name and the group, which the list reads, then the date line and the report's
// path; the answers as 57 bits in 8 bytes; the 57 times (LEB128 each). Texts are a length
// (LEB128) and UTF-8. Version 1, written before, bound the id and the moment alone.
constexpr char layoutVersion = 2;
constexpr char idAndMomentLayout = 1;
constexpr int idBytes = 16;
constexpr int answerBytes = 8;

// The first byte of what is stored: the form, and whether the content inside is padded.
enum Marker : char {
    BoxUnpadded = char(Form::SealedBox),
    KeyUnpadded = char(Form::UnderContentKey),
    BoxPadded = 3,
    KeyPadded = 4,
};
constexpr qsizetype smallestPadding = 768;
constexpr qsizetype largestBlock = 4096;

QByteArray padded(const QByteArray& content)
{
    const qsizetype size = paddedSize(content.size());
    QByteArray out = content;
    out.resize(size);
    size_t written = 0;
    // The block is the whole padded size up to 4096 bytes, so that the marker may stand anywhere
    // in it; beyond, a whole number of 4096-byte blocks.
    const size_t block = size_t(std::min(size, largestBlock));
    if (sodium_pad(&written, reinterpret_cast<unsigned char*>(out.data()), size_t(content.size()),
                   block, size_t(size)) != 0 ||
        qsizetype(written) != size)
        return {};
    return out;
}

bool unpad(QByteArray* content)
{
    const qsizetype size = content->size();
    if (size < smallestPadding || paddedSize(size - 1) != size)
        return false;
    size_t unpadded = 0;
    if (sodium_unpad(&unpadded, reinterpret_cast<const unsigned char*>(content->constData()),
                     size_t(size), size_t(std::min(size, largestBlock))) != 0)
        return false;
    content->truncate(qsizetype(unpadded));
    return true;
}

void appendNumber(QByteArray& out, quint64 value)
{
    do {
        char byte = char(value & 0x7f);
        value >>= 7;
        if (value != 0)
            byte = char(byte | 0x80);
        out.append(byte);
    } while (value != 0);
}

void appendText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    appendNumber(out, quint64(utf8.size()));
    out.append(utf8);
}

// Reads the layout front to back; any read past its end, or a value out of its range, leaves it
// failed, and every later read with it.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }

    QByteArrayView take(qsizetype size)
    {
        if (!m_ok || size < 0 || size > m_bytes.size() - m_at) {
            m_ok = false;
            return {};
        }
        const QByteArrayView taken = m_bytes.sliced(m_at, size);
        m_at += size;
        return taken;
    }

    int byte()
    {
        const QByteArrayView one = take(1);
        return m_ok ? quint8(one.at(0)) : 0;
    }

    int score(int highest)
    {
        const int value = byte();
        if (value > highest)
            m_ok = false;
        return value;
    }

    quint64 number(quint64 highest)
    {
        quint64 value = 0;
        for (int shift = 0; m_ok && shift < 64; shift += 7) {
            const int part = byte();
            value |= quint64(part & 0x7f) << shift;
            if ((part & 0x80) == 0) {
                if (value > highest)
                    m_ok = false;
                return value;
            }
        }
        m_ok = false;
        return 0;
    }

    QString text()
    {
        const QByteArrayView utf8 = take(qsizetype(number(quint64(m_bytes.size()))));
        return m_ok ? QString::fromUtf8(utf8) : QString();
    }

    // A text passed over, never decoded.
    void skipText() { take(qsizetype(number(quint64(m_bytes.size())))); }

    // Whether the next text is `expected`, compared without decoding it.
    bool sameText(QStringView expected)
    {
        const QByteArrayView utf8 = take(qsizetype(number(quint64(m_bytes.size()))));
        return m_ok && QAnyStringView::equal(QUtf8StringView(utf8), expected);
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

QByteArray idBytesOf(const QUuid& id)
{
    return id.toRfc4122();
}

// Reads the part the list needs, checking that the content is this record's.
bool readHead(Reader& in, const Outside& outside, Summary* summary)
{
    const int version = in.byte();
    if ((version != layoutVersion && version != idAndMomentLayout) ||
        in.take(idBytes) != idBytesOf(outside.id))
        return false;
    const QByteArrayView moment = in.take(8);
    if (!in.ok() || qFromLittleEndian<qint64>(moment.data()) != outside.finishedMs)
        return false;
    if (version == layoutVersion) {
        const QByteArrayView offset = in.take(4);
        if (!in.ok() || qFromLittleEndian<qint32>(offset.data()) != outside.offsetS ||
            !in.sameText(outside.hostName) || !in.sameText(outside.programVersion))
            return false;
    }
    summary->extraversion = in.score(24);
    summary->neuroticism = in.score(24);
    summary->lie = in.score(9);
    summary->name = in.text();
    summary->group = in.text();
    return in.ok();
}

// The answers and their times, the last part of the layout.
bool readAnswers(Reader& in, AnswerSheet* sheet)
{
    const QByteArrayView mask = in.take(answerBytes);
    if (!in.ok())
        return false;
    const quint64 answers = qFromLittleEndian<quint64>(mask.data());
    if (answers >> AnswerKey::ItemCount != 0)
        return false;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        sheet->answeredYes[i] = (answers >> i & 1) != 0;
        sheet->responseMs[i] = qint32(in.number(std::numeric_limits<qint32>::max()));
    }
    return in.ok() && in.atEnd();
}

QByteArray context(const QUuid& id)
{
    return QByteArrayLiteral("velmora record/") + idBytesOf(id);
}

// The content's bytes, out of either form, its padding taken off.
bool openBytes(QByteArrayView stored, const OpenedKeys& keys, const QUuid& id, QByteArray* plain)
{
    const std::optional<Form> form = formOf(stored);
    if (!form)
        return false;
    const QByteArrayView payload = stored.sliced(1);
    QByteArray opened;
    const bool decrypted = *form == Form::SealedBox
                               ? Sealing::open(payload, keys.pair(), &opened)
                               : KeyWrap::decrypt(payload, keys.contentKey(), context(id), &opened);
    if (!decrypted)
        return false;
    const bool isPadded = stored.at(0) == BoxPadded || stored.at(0) == KeyPadded;
    if (isPadded && !unpad(&opened))
        return false;
    *plain = std::move(opened);
    return true;
}

// The content's bytes in the second form, padded; empty where they could not be encrypted.
QByteArray underKey(const QByteArray& plain, const OpenedKeys& keys, const QUuid& id)
{
    const QByteArray encrypted = KeyWrap::encrypt(padded(plain), keys.contentKey(), context(id));
    return encrypted.isEmpty() ? QByteArray() : char(KeyPadded) + encrypted;
}

} // namespace

QByteArray contentOf(const JournalRecord& record)
{
    QByteArray out;
    out.reserve(256);
    out.append(layoutVersion);
    out.append(idBytesOf(record.id));
    char moment[8];
    qToLittleEndian<qint64>(record.finishedAt.toMSecsSinceEpoch(), moment);
    out.append(moment, sizeof moment);
    char offset[4];
    qToLittleEndian<qint32>(record.finishedAt.offsetFromUtc(), offset);
    out.append(offset, sizeof offset);
    appendText(out, record.hostName);
    appendText(out, record.programVersion);
    for (const int score : {record.extraversion, record.neuroticism, record.lie})
        out.append(char(score));
    appendText(out, record.name);
    appendText(out, record.group);
    appendText(out, record.dateLine);
    appendText(out, record.reportPath);
    quint64 answers = 0;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        if (record.answers.answeredYes[i])
            answers |= quint64(1) << i;
    }
    char answerMask[answerBytes];
    qToLittleEndian<quint64>(answers, answerMask);
    out.append(answerMask, sizeof answerMask);
    for (const qint32 ms : record.answers.responseMs)
        appendNumber(out, quint64(std::max<qint32>(ms, 0)));
    return out;
}

Outside Outside::of(const JournalRecord& record)
{
    return {record.id, record.finishedAt.toMSecsSinceEpoch(), record.finishedAt.offsetFromUtc(),
            record.hostName, record.programVersion};
}

Outside Outside::of(const SealedRow& row)
{
    return {row.id, row.finishedAt.toMSecsSinceEpoch(), row.finishedAt.offsetFromUtc(),
            row.hostName, row.programVersion};
}

bool readSummary(QByteArrayView content, const Outside& outside, Summary* summary)
{
    Reader in(content);
    Summary read;
    if (!readHead(in, outside, &read))
        return false;
    in.skipText(); // the date line
    in.skipText(); // the report's path
    if (!readAnswers(in, &read.answers))
        return false;
    *summary = std::move(read);
    return true;
}

bool readContent(QByteArrayView content, JournalRecord* record)
{
    Reader in(content);
    Summary head;
    if (!readHead(in, Outside::of(*record), &head))
        return false;
    const QString dateLine = in.text();
    const QString reportPath = in.text();
    AnswerSheet sheet;
    if (!readAnswers(in, &sheet))
        return false;
    record->name = head.name;
    record->group = head.group;
    record->extraversion = head.extraversion;
    record->neuroticism = head.neuroticism;
    record->lie = head.lie;
    record->dateLine = dateLine;
    record->reportPath = reportPath;
    record->answers = sheet;
    return true;
}

qsizetype paddedSize(qsizetype contentSize)
{
    // Room for the padding's own marker byte.
    const qsizetype needed = contentSize + 1;
    if (needed <= smallestPadding)
        return smallestPadding;
    if (needed <= largestBlock)
        return qNextPowerOfTwo(quint32(needed - 1));
    return (needed + largestBlock - 1) / largestBlock * largestBlock;
}

std::optional<Form> formOf(QByteArrayView stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    switch (stored.at(0)) {
    case BoxUnpadded:
    case BoxPadded:
        return Form::SealedBox;
    case KeyUnpadded:
    case KeyPadded:
        return Form::UnderContentKey;
    }
    return std::nullopt;
}

QByteArray seal(const JournalRecord& record, QByteArrayView publicKey)
{
    const QByteArray content = padded(contentOf(record));
    const QByteArray sealed = content.isEmpty() ? QByteArray() : Sealing::seal(content, publicKey);
    return sealed.isEmpty() ? QByteArray() : char(BoxPadded) + sealed;
}

QByteArray encrypt(const JournalRecord& record, const OpenedKeys& keys)
{
    return underKey(contentOf(record), keys, record.id);
}

bool open(QByteArrayView stored, const OpenedKeys& keys, JournalRecord* record)
{
    QByteArray plain;
    return openBytes(stored, keys, record->id, &plain) && readContent(plain, record);
}

bool openSummary(QByteArrayView stored, const OpenedKeys& keys, const Outside& outside,
                 Summary* summary, QByteArray* underContentKey)
{
    QByteArray plain;
    if (!openBytes(stored, keys, outside.id, &plain) || !readSummary(plain, outside, summary))
        return false;
    if (underContentKey && formOf(stored) == Form::SealedBox)
        *underContentKey = underKey(plain, keys, outside.id);
    return true;
}

QByteArray underContentKey(QByteArrayView stored, const OpenedKeys& keys, const Outside& outside)
{
    QByteArray plain;
    Summary ignored;
    if (!openBytes(stored, keys, outside.id, &plain) || !readSummary(plain, outside, &ignored))
        return {};
    return underKey(plain, keys, outside.id);
}

} // namespace SealedContent
