// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsDlg.h"

#include <QPushButton>
#include <QSpinBox>

#include "DialogBuilder.h"
#include "SettingsFile.h"
#include "UserPrompts.h"

// Days come from a fresh read through ReadSettings, which gives kDefaultKeepVersionDays when the
// file is missing or damaged. The range 0 to kMostKeepVersionDays is the same bound the file's
// parser accepts, so any value the user picks can be written back and read again.
CSettingsDlg::CSettingsDlg(std::string strPath, QWidget* pParent)
    : QDialog(pParent), m_strPath(std::move(strPath)) {
    BuildDialog(*this, SettingsDialogTemplate());
    m_spKeepDays = Control<QSpinBox>(*this, IDC_KEEP_DAYS);
    m_spKeepDays->setRange(0, static_cast<int>(kMostKeepVersionDays));
    m_spKeepDays->setValue(static_cast<int>(ReadSettings(m_strPath).nKeepVersionDays));
    m_spKeepDays->setFocus();
    m_spKeepDays->selectAll();
    connect(Control<QPushButton>(*this, IDOK), &QPushButton::clicked, this, &CSettingsDlg::OnOK);
    connect(Control<QPushButton>(*this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
}

void CSettingsDlg::OnOK() {
    // A number typed but not yet confirmed counts as the user sees it.
    m_spKeepDays->interpretText();
    QString strError;
    // The spin box's range keeps the value at 0 or more, so the cast to uint32_t keeps it
    // unchanged. On failure the window stays open, so the user can try again.
    if (!WriteKeepVersionDays(m_strPath, static_cast<uint32_t>(m_spKeepDays->value()), strError)) {
        ShowMessageBox(this, strError, MessageButtons::Ok, QMessageBox::Warning);
        return;
    }
    accept();
}
