// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include "DisplayText.h"

namespace {

// The service name also serves as the interface name in the call below, as the freedesktop
// notification specification names both the same.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The service answers at once; a hung one must not hold up a scheduled run for long.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

// Any result other than Warnings or Interrupted reads as failed, Clean included; NotifyDesktop
// never asks for a Clean run's summary.
QString NoticeSummary(const CRunReport& report) {
    const QString strGroup = QString::fromStdString(report.strGroup);
    switch (report.result) {
        case RunResult::Warnings:
            return QStringLiteral("Folvex: group \"%1\" ran with warnings").arg(strGroup);
        case RunResult::Interrupted:
            return QStringLiteral("Folvex: group \"%1\" was interrupted").arg(strGroup);
        default:
            return QStringLiteral("Folvex: group \"%1\" failed").arg(strGroup);
    }
}

// The body gives the counts of errors, warnings and pairs, then where to read the log: the log
// file when one was written, else the command that runs the group again.
QString NoticeBody(const CRunReport& report, const std::string& strLogFile) {
    QString strBody =
        QString::fromStdString(CountOf(report.totals.nErrors, "error", "errors") + ", " +
                               CountOf(report.totals.nWarnings, "warning", "warnings") + " in " +
                               CountOf(report.pairs.size(), "pair", "pairs") + ".");
    if (!strLogFile.empty()) {
        strBody += QStringLiteral(" The log: %1").arg(QString::fromStdString(strLogFile));
    } else {
        strBody += QStringLiteral(" Run it again to see the log: folvex --run \"%1\" --quiet")
                       .arg(QString::fromStdString(report.strGroup));
    }
    return strBody;
}

bool NotifyDesktop(const CRunReport& report, const std::string& strLogFile) {
    // A clean run has nothing to tell and counts as success, so --notify never turns a clean run
    // into a failure.
    if (report.result == RunResult::Clean) {
        return true;
    }
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // False only reports that nothing was shown; the run's own result is not touched here.
    if (!bus.isConnected()) {
        return false;  // a cron job has no session bus
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The arguments follow the Notify method's order: application name, 0 to replace no earlier
    // notice, icon, summary, body, no actions, hints, and -1 for the server's own timeout. The
    // urgency must go as a byte: 1 (normal) for warnings, 2 (critical) for failure or
    // interruption.
    call << QStringLiteral("folvex") << 0u << QStringLiteral("folvex") << NoticeSummary(report)
         << NoticeBody(report, strLogFile) << QStringList()
         << QVariantMap{{QStringLiteral("urgency"),
                         QVariant::fromValue<uchar>(report.result == RunResult::Warnings ? 1 : 2)}}
         << -1;
    // Blocks for up to kCallTimeoutMs; an error reply or a timeout gives a message of another
    // type, and so false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
