// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: construction, data transfer, initialisation, keys, the About entry.
#include "FolvexDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>

#include "DateTransfer.h"
#include "DialogBuilder.h"
#include "GrowingLayout.h"
#include "HelpViewer.h"
#include "LogListBox.h"
#include "WindowPlacement.h"
#include "resources.h"

namespace {

void TextToControl(QLineEdit& edit, const std::string& strValue) {
    edit.setText(QString::fromStdString(strValue));
}

// Keeps the member's bytes unless the user changed the text, so a folder name that is not
// valid UTF-8 survives a transfer that only ticks a check box.
void TextFromControl(const QLineEdit& edit, std::string& strValue) {
    // Comparing against the same conversion that filled the edit makes an untouched field compare
    // equal, even when that conversion could not keep every byte of the member.
    if (edit.text() != QString::fromStdString(strValue)) {
        strValue = edit.text().toStdString();
    }
}

void CheckToControl(QCheckBox& box, int32_t bValue) {
    box.setChecked(bValue != 0);
}

// Writes only 1 or 0, so a stored 2 shown as a ticked box comes back as 1 after a save.
void CheckFromControl(const QCheckBox& box, int32_t& bValue) {
    bValue = box.isChecked() ? 1 : 0;
}

// The same settings key is read in the constructor and written in done, so the size and place at
// one close are restored at the next start.
constexpr const char* kPlacementKey = "MainWindow/Geometry";
// Each key sequence is used twice: by a window-wide QShortcut in OnInitDialog and as the shortcut
// shown on the matching context menu action.
const QKeySequence kPreviewKeys(Qt::CTRL | Qt::Key_P);
const QKeySequence kPreviewGroupKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);

}  // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent) {
    BuildDialog(*this, AboutDialogTemplate());
    connect(Control<QPushButton>(*this, IDOK), &QPushButton::clicked, this, &QDialog::accept);
}

CFolvexDlg::CFolvexDlg(CSyncGroupList& listGroups, QWidget* pParent, CServices services)
    : QDialog(pParent), m_hIcon(LoadAppIcon()), m_listGroups(listGroups), m_services(services) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Every Control lookup below depends on BuildDialog having created the controls from the
    // template first.
    BuildDialog(*this, MainDialogTemplate());
    // The pair list and the log take what the window grows by.
    new CGrowingLayout(*this, IDC_PAIRS, IDC_LOG);
    RestoreWindowPlacement(*this, kPlacementKey);
    m_cbGroups = Control<QComboBox>(*this, IDC_GROUPS);
    m_lbLog = Control<CLogListBox>(*this, IDC_LOG);
    m_lbPairs = Control<QListWidget>(*this, IDC_PAIRS);
    // A mirror's mark is a small icon, so that marked lines stay about as high as the others.
    const int nMark = m_lbPairs->style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_lbPairs->setIconSize(QSize(nMark, nMark));
    m_edSource = Control<QLineEdit>(*this, IDC_SOURCE);
    m_edDestination = Control<QLineEdit>(*this, IDC_DESTINATION);
    m_edExclude = Control<QLineEdit>(*this, IDC_EXCLUDE);
    m_edExclude->setToolTip(ExcludeFieldToolTip());
    m_chkOnlyNewer = Control<QCheckBox>(*this, IDC_ONLY_NEWER);
    m_chkSubFolders = Control<QCheckBox>(*this, IDC_SUBFOLDERS);
    m_chkCheckDestDate = Control<QCheckBox>(*this, IDC_CHECK_DEST_DATE);
    m_chkOverwriteRHS = Control<QCheckBox>(*this, IDC_OVERWRITE_RHS);
    m_chkBothWays = Control<QCheckBox>(*this, IDC_BOTH_WAYS);
    m_dtLastCopy = Control<QDateEdit>(*this, IDC_LAST_COPY);
    m_stSyncInfo = Control<QLabel>(*this, IDC_SYNC_INFO);
    // Captured before any SetInfoText call replaces the label's text, since ShowNoPair puts this
    // template text back.
    m_strNoPairInfo = m_stSyncInfo->text();
    // Handlers are connected before OnInitDialog fills the controls; that is harmless because
    // clicked and textEdited fire on user input only, and UpdateData blocks the date's
    // dateChanged.
    ConnectHandlers();
    OnInitDialog();
}

CFolvexDlg::~CFolvexDlg() {
    // A help viewer that "&Help" opened goes with the window.
    QuitHelpViewer();
}

void CFolvexDlg::ConnectHandlers() {
    // Connects any button's clicked signal, whether from a push button or a check box, to a
    // handler of this window.
    const auto onClick = [this](int nId, void (CFolvexDlg::*pHandler)()) {
        connect(Control<QAbstractButton>(*this, nId), &QAbstractButton::clicked, this, pHandler);
    };
    connect(Control<QPushButton>(*this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    // HelpCommand is a signal, so Help only re-emits it for whoever listens to the window.
    connect(Control<QPushButton>(*this, ID_HELP), &QPushButton::clicked, this,
            &CFolvexDlg::HelpCommand);
    onClick(IDC_SOURCE_DIR, &CFolvexDlg::OnSourceDir);
    onClick(IDC_DESTINATION_DIR, &CFolvexDlg::OnDestinationDir);
    onClick(IDC_START, &CFolvexDlg::OnStart);
    onClick(IDC_START_ALL, &CFolvexDlg::OnStartAll);
    onClick(IDC_ADD, &CFolvexDlg::OnAdd);
    onClick(IDC_REMOVE, &CFolvexDlg::OnRemove);
    onClick(IDC_REVERSE, &CFolvexDlg::OnReverse);
    // Each check box stores the whole pair on click; clicked, unlike toggled, is not raised by
    // setChecked in UpdateData.
    for (int nId :
         {IDC_ONLY_NEWER, IDC_SUBFOLDERS, IDC_CHECK_DEST_DATE, IDC_OVERWRITE_RHS, IDC_BOTH_WAYS}) {
        onClick(nId, &CFolvexDlg::StoreCurrentPair);
    }
    for (QLineEdit* pEdit : {m_edSource, m_edDestination, m_edExclude}) {
        connect(pEdit, &QLineEdit::textEdited, this, &CFolvexDlg::StoreCurrentPair);
    }
    // setDate does raise dateChanged, which is why UpdateData blocks the date edit while it fills
    // the controls.
    connect(m_dtLastCopy, &QDateEdit::dateChanged, this, &CFolvexDlg::StoreCurrentPair);
    connect(m_lbPairs, &QListWidget::itemSelectionChanged, this, &CFolvexDlg::OnSelchangePairs);
    m_lbPairs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lbPairs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ShowContextMenu(m_lbPairs->viewport()->mapToGlobal(pos), true);
    });
    // activated fires on a user's choice only, not on setCurrentIndex from FillLists.
    connect(m_cbGroups, &QComboBox::activated, this, &CFolvexDlg::OnSelchangeGroups);
    // Renames the current group on each keystroke in the combo box's editable field.
    connect(m_cbGroups->lineEdit(), &QLineEdit::textEdited, this, &CFolvexDlg::OnEditGroupName);

    // Keyboard focus of the two lists decides what Add and Remove act on.
    for (QWidget* pWatched : {static_cast<QWidget*>(m_lbPairs), static_cast<QWidget*>(m_cbGroups),
                              static_cast<QWidget*>(m_cbGroups->lineEdit())}) {
        // The combo box's line edit is watched too, since it takes the focus when the user types a
        // group name.
        pWatched->installEventFilter(this);
    }
}

void CFolvexDlg::OnInitDialog() {
    // The previews' keys work anywhere in the window, as the menu entries show them.
    connect(new QShortcut(kPreviewKeys, this), &QShortcut::activated, this, &CFolvexDlg::OnPreview);
    connect(new QShortcut(kPreviewGroupKeys, this), &QShortcut::activated, this,
            &CFolvexDlg::OnPreviewGroup);
    UpdateData(false);
    setWindowIcon(m_hIcon);
    m_nCurPair = 0;
    // FillLists(0) makes the first group current and, with m_nCurPair at 0, its first pair, then
    // shows that pair.
    FillLists(0);
    // With Cancel focused, Enter is passed on to QDialog rather than treated as confirm by
    // keyPressEvent.
    Control<QPushButton>(*this, IDCANCEL)->setFocus();
}

void CFolvexDlg::UpdateData(bool bSaveAndValidate) {
    if (bSaveAndValidate) {
        CheckFromControl(*m_chkOnlyNewer, m_settings.bOnlyNewer);
        CheckFromControl(*m_chkCheckDestDate, m_settings.bCheckDestDate);
        CheckFromControl(*m_chkOverwriteRHS, m_settings.bOverwriteRHS);
        CheckFromControl(*m_chkSubFolders, m_settings.bSubFolders);
        TextFromControl(*m_edDestination, m_settings.strDestination);
        TextFromControl(*m_edExclude, m_settings.strExclude);
        TextFromControl(*m_edSource, m_settings.strSource);
        // Only the date comes from the picker; the stored time of day is kept through
        // WithLocalDate, so an unchanged date keeps the exact value.
        m_settings.timeLastCopy = WithLocalDate(m_settings.timeLastCopy, m_dtLastCopy->date());
        CheckFromControl(*m_chkBothWays, m_settings.bBothWays);
        return;
    }
    // The blockers last to the end of the function; without the date's, setDate would call
    // StoreCurrentPair while the other controls still showed the previous pair, writing a mix into
    // it.
    const QSignalBlocker blockDate(m_dtLastCopy);
    const QSignalBlocker blockSource(m_edSource);
    const QSignalBlocker blockDestination(m_edDestination);
    const QSignalBlocker blockExclude(m_edExclude);
    CheckToControl(*m_chkOnlyNewer, m_settings.bOnlyNewer);
    CheckToControl(*m_chkCheckDestDate, m_settings.bCheckDestDate);
    CheckToControl(*m_chkOverwriteRHS, m_settings.bOverwriteRHS);
    CheckToControl(*m_chkSubFolders, m_settings.bSubFolders);
    TextToControl(*m_edDestination, m_settings.strDestination);
    TextToControl(*m_edExclude, m_settings.strExclude);
    TextToControl(*m_edSource, m_settings.strSource);
    m_dtLastCopy->setDate(LocalDateOf(m_settings.timeLastCopy));
    CheckToControl(*m_chkBothWays, m_settings.bBothWays);
}

void CFolvexDlg::done(int nResult) {
    // Every way of closing the window ends here.
    SaveWindowPlacement(*this, kPlacementKey);
    QDialog::done(nResult);
}

void CFolvexDlg::OnOK() {
    // The controls are copied into m_settings before accepting, so m_settings holds the last edits
    // when exec returns.
    UpdateData(true);
    accept();
}

void CFolvexDlg::keyPressEvent(QKeyEvent* pEvent) {
    const bool bEnter = pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter;
    // When a push button has focus, Enter goes to QDialog's default handling; from any other
    // widget it confirms.
    if (bEnter && qobject_cast<QPushButton*>(focusWidget()) == nullptr) {
        // Enter with no button focused is the confirm command.
        OnOK();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

bool CFolvexDlg::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pEvent->type() == QEvent::FocusIn) {
        // Any watched widget other than the pair list, including the combo's line edit, counts as
        // the group list for Add and Remove.
        m_nLastFocusList = pWatched == m_lbPairs ? IDC_PAIRS : IDC_GROUPS;
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void CFolvexDlg::contextMenuEvent(QContextMenuEvent* pEvent) {
    // Right-clicks outside the pair list get only the window's entries; the pair list's own
    // requests come through the customContextMenuRequested connection instead.
    ShowContextMenu(pEvent->globalPos(), false);
}

void CFolvexDlg::ShowContextMenu(const QPoint& globalPos, bool bOnPairList) {
    QMenu menu(this);
    FillContextMenu(menu, bOnPairList);
    menu.exec(globalPos);
}

void CFolvexDlg::FillContextMenu(QMenu& menu, bool bOnPairList) {
    if (bOnPairList) {
        QAction* pOpen =
            menu.addAction(tr("Open replaced versions"), this, &CFolvexDlg::OnOpenReplacedVersions);
        // Open, Pair options and Check backup need a selected line; the two actions after this one
        // copy its enabled state.
        pOpen->setEnabled(!m_lbPairs->selectedItems().isEmpty());
        QAction* pOptions = menu.addAction(tr("Pair options..."), this, &CFolvexDlg::OnPairOptions);
        pOptions->setEnabled(pOpen->isEnabled());
        QAction* pCheck = menu.addAction(tr("Check backup..."), this, &CFolvexDlg::OnCheckBackup);
        pCheck->setEnabled(pOpen->isEnabled());
        const CSyncPair* pPair = SelectedPair();
        QAction* pHistory = menu.addAction(tr("History..."), this, &CFolvexDlg::OnHistory);
        // History also needs the selected pair to have a destination folder.
        pHistory->setEnabled(pPair != nullptr && !pPair->m_strDestination.empty());
        menu.addSeparator();
        QAction* pPreview = menu.addAction(tr("Preview"), this, &CFolvexDlg::OnPreview);
        pPreview->setShortcut(kPreviewKeys);
        // Preview goes by the current pair m_nCurPair, not by the selection, so it stays enabled
        // when no line is selected but a current pair exists.
        pPreview->setEnabled(PairAt(m_nCurPair) != nullptr);
        QAction* pPreviewGroup =
            menu.addAction(tr("Preview group"), this, &CFolvexDlg::OnPreviewGroup);
        pPreviewGroup->setShortcut(kPreviewGroupKeys);
        pPreviewGroup->setEnabled(pPreview->isEnabled());
        menu.addSeparator();
    }
    menu.addAction(tr("Settings..."), this, &CFolvexDlg::OnSettings);
    menu.addSeparator();
    // This platform's system menu cannot take entries; the About entry lives here.
    menu.addAction(tr("&Close"), this, &QDialog::reject);
    const QString strAbout = LoadResourceString(IDS_ABOUTBOX);
    if (!strAbout.isEmpty()) {
        menu.addSeparator();
        menu.addAction(strAbout, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
}

void CFolvexDlg::OnSysCommand(int nId) {
    // The low four bits of nId are masked off before the comparison with IDM_ABOUTBOX.
    if ((nId & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.exec();
    }
}

void CFolvexDlg::SetInfoText(const QString& strText) {
    m_stSyncInfo->setText(strText);
}
