// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryTimes.h"

#include <QDate>
#include <QTime>

namespace {

constexpr int kStampLength = 17;  // "2026-12-09 104512"
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HHmmss");
const QString kTextFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

}  // namespace

std::string StampOfDateTime(const QDateTime& when) {
    return when.toString(kStampFormat).toStdString();
}

std::optional<std::string> StampBeforeRun(const std::string& strRun) {
    if (strRun.size() < kStampLength) {
        return std::nullopt;
    }
    // Counted on the names' clock, not the local one: a name inside a daylight saving
    // change's gap or fold is still one second after the name before it.
    const QString strStamp = QString::fromStdString(strRun.substr(0, kStampLength));
    const QDate date = QDate::fromString(strStamp.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(strStamp.mid(11), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid() || strStamp[10] != QLatin1Char(' ')) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-1).toString(kStampFormat).toStdString();
}

QString LocalDateTextOfSeconds(int64_t nSeconds) {
    return QDateTime::fromSecsSinceEpoch(nSeconds).toString(kTextFormat);
}

QString LocalDateTextOfNs(int64_t nNs) {
    // Floor division: a time before 1970 still names its own second.
    const int64_t nSecondNs = 1'000'000'000;
    const int64_t nSeconds = nNs / nSecondNs - (nNs % nSecondNs < 0 ? 1 : 0);
    return LocalDateTextOfSeconds(nSeconds);
}
