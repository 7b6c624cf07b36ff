// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunReportJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <iostream>

#include "LocalServices.h"

namespace {

// Local time with its offset from UTC: "2024-05-01T02:00:03+02:00".
QString TimeText(int64_t nTime) {
    // Expressing the time at its own offset from UTC keeps the clock time but makes the ISO text
    // carry the offset, as in the example above.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(nTime);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// Counts as JSON numbers: exact up to 2^53, far beyond any run.
QJsonObject FiguresToJson(const CRunFigures& figures) {
    // QJsonObject holds numbers as doubles, so every unsigned count is cast. A count above 2^53
    // would lose its low digits.
    return {
        {QStringLiteral("filesChecked"), static_cast<double>(figures.nFilesChecked)},
        {QStringLiteral("filesCopied"), static_cast<double>(figures.nFilesCopied)},
        {QStringLiteral("bytesCopied"), static_cast<double>(figures.nBytesCopied)},
        {QStringLiteral("keptVersions"), static_cast<double>(figures.nKeptVersions)},
        {QStringLiteral("removed"), static_cast<double>(figures.nRemoved)},
        {QStringLiteral("moved"), static_cast<double>(figures.nMoved)},
        {QStringLiteral("verified"), static_cast<double>(figures.nVerified)},
        {QStringLiteral("warnings"), static_cast<double>(figures.nWarnings)},
        {QStringLiteral("errors"), static_cast<double>(figures.nErrors)},
        {QStringLiteral("elapsedMs"), static_cast<double>(figures.nElapsedMs)},
    };
}

// A pair's problem lines go out in their stored order as an array of strings under "firstErrors".
// The result is written by its name, read as Latin-1 text.
QJsonObject PairToJson(const CPairReport& pair) {
    QJsonArray problems;
    for (const std::string& strLine : pair.problems) {
        problems.append(QString::fromStdString(strLine));
    }
    return {
        {QStringLiteral("pair"), pair.nPair},
        {QStringLiteral("source"), QString::fromStdString(pair.strSource)},
        {QStringLiteral("destination"), QString::fromStdString(pair.strDestination)},
        {QStringLiteral("options"), QString::fromStdString(pair.strOptions)},
        {QStringLiteral("copiesEverything"), pair.bCopiesEverything},
        {QStringLiteral("started"), TimeText(pair.timeStarted)},
        {QStringLiteral("result"), QString::fromLatin1(ResultName(pair.result))},
        {QStringLiteral("figures"), FiguresToJson(pair.figures)},
        {QStringLiteral("firstErrors"), problems},
    };
}

}  // namespace

// The pairs keep the report's order. For "figuresSaved", a dry run gives false even when the
// figures were not marked as unsaved.
QJsonDocument RunReportToJson(const CRunReport& report) {
    QJsonArray pairs;
    for (const CPairReport& pair : report.pairs) {
        pairs.append(PairToJson(pair));
    }
    return QJsonDocument(QJsonObject{
        {QStringLiteral("program"), QStringLiteral("folvex")},
        {QStringLiteral("version"), QStringLiteral(FOLVEX_VERSION)},
        {QStringLiteral("group"), QString::fromStdString(report.strGroup)},
        {QStringLiteral("groupNumber"), report.nGroup},
        {QStringLiteral("dryRun"), report.bDryRun},
        {QStringLiteral("started"), TimeText(report.timeStarted)},
        {QStringLiteral("ended"), TimeText(report.timeEnded)},
        {QStringLiteral("result"), QString::fromLatin1(ResultName(report.result))},
        {QStringLiteral("exitStatus"), report.nExitStatus},
        {QStringLiteral("figuresSaved"), !report.bNotSaved && !report.bDryRun},
        {QStringLiteral("totals"), FiguresToJson(report.totals)},
        {QStringLiteral("pairs"), pairs},
    });
}

// Both targets get the same indented bytes. strError is set only on failure.
bool WriteRunReportJson(const CRunReport& report, const std::string& strPath,
                        std::string& strError) {
    // The whole document is built in memory before anything is written, so a failure to build it
    // writes nothing.
    const QByteArray bytes = RunReportToJson(report).toJson(QJsonDocument::Indented);
    if (strPath == "-") {
        std::cout.write(bytes.constData(), bytes.size());
        std::cout.flush();
        // The stream state is read only after the flush, so a write that failed at the flush (a
        // closed pipe, for one) is caught too.
        if (!std::cout) {
            strError = "cannot write the JSON report to standard output";
            return false;
        }
        return true;
    }
    // Only a file path gets here. The atomic write and its error text come from the user-file
    // service.
    return LocalUserFiles().WriteFileAtomically(strPath, bytes.toStdString(), strError);
}
