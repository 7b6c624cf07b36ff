// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of a pair's run (or a group's): what the plan would do, totals per action at the
// top (removals and errors first, in red), then a row for each step, which can be filtered by
// action and text and sorted by any column. "Start" runs for real from here, planning again;
// "Exclude..." hands the names of the chosen rows back, to be added to the pair's exclude
// text before it plans again.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "PlanRows.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class CPlanTableModel;

class CPreviewDlg : public QDialog {
    Q_OBJECT
public:
    // What the window was closed with.
    enum Result { Closed = 0, Start = 1, Exclude = 2 };

    // strHeader: the pair's (or group's) folders and options; notes: what the plan said of
    // the destinations' file systems.
    CPreviewDlg(QWidget* pParent, const QString& strHeader, const std::vector<std::string>& notes,
                std::vector<CPlanRow> rows, const CPlanTotals& totals, bool bGroup);
    ~CPreviewDlg() override;

    // After Exclude: the pair of the chosen rows and the names to exclude, each once.
    uint16_t ExcludePair() const { return m_nExcludePair; }
    const std::vector<std::string>& ExcludeNames() const { return m_excludeNames; }
    CPlanTableModel& Model() { return *m_pModel; }
    QTableView& Table() { return *m_pTable; }

protected:
    // Enter filters in the filter field, and else does nothing: it neither starts a run nor
    // reaches the main window.
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void ApplyFilter();
    void OnExclude();

    CPlanTableModel* m_pModel = nullptr;  // owned by the window
    QTableView* m_pTable = nullptr;
    QComboBox* m_cbAction = nullptr;
    QLineEdit* m_edFilter = nullptr;
    QLabel* m_stShown = nullptr;
    uint16_t m_nExcludePair = 0;
    std::vector<std::string> m_excludeNames;
};

// The totals as a small rich-text table: each action the plan holds, files and bytes.
QString TotalsText(const CPlanTotals& totals);
