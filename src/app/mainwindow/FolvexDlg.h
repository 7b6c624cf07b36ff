// SPDX-License-Identifier: GPL-3.0-or-later
// The main window "synchronize" and the About box.
#pragma once

#include <QDialog>
#include <QIcon>
#include <string>

#include "LocalServices.h"
#include "PairSettings.h"
#include "SyncGroup.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class CLogListBox;

// The About box: the icon, "Folvex Version 1.0" and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
};

// The main window. It edits the group list in place: every change in its edits, check boxes
// and date picker is written into the current pair at once. Handlers run on user actions
// only; the window's own writes to its controls never start one.
class CSyncProgressDlg;

class CFolvexDlg : public QDialog {
    Q_OBJECT
public:
    // Its runs and the replaced versions it shows reach the system through services.
    explicit CFolvexDlg(CSyncGroupList& listGroups, QWidget* pParent = nullptr,
                        CServices services = LocalServices());
    ~CFolvexDlg() override;

    int DoModal() { return exec(); }

    // Data transfer: false copies the members into the controls, true the controls into
    // the members.
    void UpdateData(bool bSaveAndValidate);

    void FillLists(int32_t nWanted);
    // Shows the current pair; empty fields when there is none.
    void ShowCurrentPair();
    void StoreCurrentPair();

    // Handlers; public so that the commands can be driven as the user would.
    void OnSelchangePairs();
    void OnSelchangeGroups();
    void OnEditGroupName();
    void OnAdd();
    void OnRemove();
    void OnReverse();
    void OnSourceDir();
    void OnDestinationDir();
    void OnStart();
    void OnStartAll();
    void OnSysCommand(int nId);
    // "Settings...": the settings window, on the settings file.
    void OnSettings();
    // Opens the selected pair's versions folder in the file manager, or says there is none.
    void OnOpenReplacedVersions();
    // "Pair options...": the selected pair's options beyond the fields (mirror, verify).
    void OnPairOptions();
    // "Check backup...": reads the selected pair's destination back against its manifest.
    void OnCheckBackup();
    // "Preview" and "Preview group": the current pair's (group's) plan, made without writing
    // anything, shown before a run; Start from there runs it.
    void OnPreview();
    void OnPreviewGroup();
    // "History...": every copy the selected pair's backup holds, and bringing one back.
    void OnHistory();
    void OnOK();
    // The context menu: the window's entries, after the pair's own when bOnPairList.
    void FillContextMenu(QMenu& menu, bool bOnPairList);
    // Closes the window, keeping its size and place for the next start.
    void done(int nResult) override;

    // Members, in the order of the window's design.
    int32_t m_nLastFocusList = 0;
    QComboBox* m_cbGroups = nullptr;
    CLogListBox* m_lbLog = nullptr;
    QListWidget* m_lbPairs = nullptr;
    // What the folder fields, the check boxes and the date show: the current pair's
    // settings, or empty fields (nothing ticked) when there is none.
    PairSettings m_settings = NoPairSettings();
    QIcon m_hIcon;
    int32_t m_nCurPair = 0;
    int32_t m_nCurGroup = 0;

signals:
    // The "&Help" button: the application shows its help.
    void HelpCommand();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void OnInitDialog();
    void ConnectHandlers();
    void ChooseFolderInto(std::string& strFolder);
    CSyncGroup* GroupAt(int32_t nIndex) const;
    CSyncPair* PairAt(int32_t nIndex) const;
    // The pair of the selected line, or nullptr.
    // Plans the pairs behind the progress window and shows the preview, until it is closed,
    // started from, or planned again after names were excluded.
    void PreviewPairs(bool bGroup);
    CSyncPair* SelectedPair() const;
    CSyncGroup* SelectedGroup() const;
    void ShowNoPair();
    // The fields when no pair is current: empty, nothing ticked.
    static PairSettings NoPairSettings();
    void SetInfoText(const QString& strText);
    void ShowErrorSummary();
    void ShowContextMenu(const QPoint& globalPos, bool bOnPairList);
    // Before a pair runs: the days its replaced files are kept, and the hint for a pair that
    // copies every file.
    void PreparePairRun(CSyncProgressDlg& dlgProgress, CSyncPair& pair);

    CSyncGroupList& m_listGroups;
    CServices m_services;
    QLineEdit* m_edSource = nullptr;
    QLineEdit* m_edDestination = nullptr;
    QLineEdit* m_edExclude = nullptr;
    QCheckBox* m_chkOnlyNewer = nullptr;
    QCheckBox* m_chkSubFolders = nullptr;
    QCheckBox* m_chkCheckDestDate = nullptr;
    QCheckBox* m_chkOverwriteRHS = nullptr;
    QCheckBox* m_chkBothWays = nullptr;
    QDateEdit* m_dtLastCopy = nullptr;
    QLabel* m_stSyncInfo = nullptr;
    QString m_strNoPairInfo;  // the info text of the template, shown when no pair is current
};
