#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What one of the program's starts asks of the copy that runs already, in one line: come
// forward, lock what is open (a test begins at this computer), or open a journal file. The line
// is versioned, so that a later Velmora's request is ignored by an older running copy instead of
// being misread, and it is read strictly: a line that is not exactly one of these asks nothing.
struct InstanceRequest {
    enum class Kind { ComeForward, Lock, Open };

    Kind kind = Kind::ComeForward;
    QString path; // Open only: the journal file, an absolute path

    // No request line is longer; a client sending more without a line end is not one of ours.
    static constexpr qsizetype MaxLine = 6144;
    // The longest path an Open request carries, in bytes of UTF-8.
    static constexpr qsizetype MaxPath = 4096;

    static InstanceRequest comeForward() { return {Kind::ComeForward, {}}; }
    static InstanceRequest lock() { return {Kind::Lock, {}}; }
    static InstanceRequest open(const QString& absolutePath) { return {Kind::Open, absolutePath}; }

    // The line sent, its line end included; empty where this request cannot be sent: an Open
    // whose path is not absolute, holds a control character or is longer than MaxPath.
    QByteArray encoded() const;
    // The request `line` (its line end included) is, if it is exactly one.
    static std::optional<InstanceRequest> parse(QByteArrayView line);
};
