// SPDX-License-Identifier: GPL-3.0-or-later
// The times the history window shows and takes: run folder names ("2026-12-09 104512", local
// time) and the date-time field's values.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

// The run folder name of a moment: "2026-12-09 104512".
std::string StampOfDateTime(const QDateTime& when);
// The name one second before a run folder's own (any suffix after its time left out):
// restoring as of it brings back what that run kept. None for a name that is no time.
std::optional<std::string> StampBeforeRun(const std::string& strRun);
// A local time as "2026-12-09 10:45:12", from seconds or nanoseconds since 1970.
QString LocalDateTextOfSeconds(int64_t nSeconds);
QString LocalDateTextOfNs(int64_t nNs);
